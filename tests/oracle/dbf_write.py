#!/usr/bin/python3
"""Writes a dBASE III table with python3-dbf, an independent implementation.

usage: dbf_write.py TABLE 'NAME C(12); SIZE N(4,0); DATE D; FLAG L' < records

Standard input holds one record per line as a JSON array: the deletion flag
("*" or " ") and then the field values in order; a date is "YYYYMMDD" or
null, a logical true, false or null, a text is written in code page 437.
"""
import datetime
import json
import sys

import dbf


def value_for(kind, value):
    if kind == "D" and value is not None:
        return datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8]))
    return value


def main():
    path, spec = sys.argv[1], sys.argv[2]
    table = dbf.Table(path, spec, dbf_type="db3", codepage="cp437")
    table.open(dbf.READ_WRITE)
    kinds = []
    for name in table.field_names:
        kind = table.field_info(name).field_type
        kinds.append(kind.decode() if isinstance(kind, bytes) else chr(kind))
    for line in sys.stdin:
        if not line.strip():
            continue
        row = json.loads(line)
        flag, values = row[0], row[1:]
        table.append(tuple(value_for(k, v) for k, v in zip(kinds, values)))
        if flag == "*":
            dbf.delete(table[-1])
    table.close()


main()
