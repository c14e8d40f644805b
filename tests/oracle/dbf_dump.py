#!/usr/bin/python3
"""Prints a dBASE table as another implementation reads it.

usage: dbf_dump.py dbf|dbfread TABLE

Output (UTF-8, texts decoded from code page 437):
    fields NAME:C:12:0 SIZE:N:4:0 ...
    then one line per record in file order: the deletion flag ('*' or ' ')
    and the values, each after a '|':
      C  the text without trailing blanks
      N  the number (whole numbers without a decimal point), empty when blank
      D  YYYYMMDD, empty when blank
      L  T, F or ? (unknown)
Both readers print the same lines for the same table.
"""
import datetime
import sys


def render(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, (datetime.date,)):
        return value.strftime("%Y%m%d")
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, str):
        return value.rstrip(" ")
    return str(value)


def logical(value):
    return "?" if value is None else ("T" if value else "F")


def dump_with_dbf(path):
    import dbf
    table = dbf.Table(path, codepage="cp437")
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        lines = ["fields " + " ".join(
            "%s:%s:%d:%d" % ((name.upper(),) + describe_dbf(table, name)) for name in names)]
        for record in table:
            flag = "*" if dbf.is_deleted(record) else " "
            values = []
            for name in names:
                kind = describe_dbf(table, name)[0]
                value = record[name]
                values.append(logical(value) if kind == "L" else render(value))
            lines.append(flag + "".join("|" + v for v in values))
        return lines
    finally:
        table.close()


def describe_dbf(table, name):
    info = table.field_info(name)
    return (info.field_type.decode() if isinstance(info.field_type, bytes) else chr(info.field_type),
            info.length, info.decimal)


class EitherFlag:
    """Matches both record flags in dbfread's record loop and remembers
    which one the record had: dbfread otherwise yields live and deleted
    records apart, losing their order."""
    def __init__(self):
        self.last = None

    def __eq__(self, other):
        if other in (b" ", b"*"):
            self.last = other
            return True
        return False

    __hash__ = None


def dump_with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437", ignore_missing_memofile=True)
    lines = ["fields " + " ".join(
        "%s:%s:%d:%d" % (f.name.upper(), f.type, f.length, f.decimal_count) for f in table.fields)]
    flag = EitherFlag()
    for record in table._iter_records(flag):
        values = []
        for f in table.fields:
            value = record[f.name]
            values.append(logical(value) if f.type == "L" else render(value))
        lines.append(("*" if flag.last == b"*" else " ") + "".join("|" + v for v in values))
    return lines


def main():
    reader, path = sys.argv[1], sys.argv[2]
    lines = dump_with_dbf(path) if reader == "dbf" else dump_with_dbfread(path)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
