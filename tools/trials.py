#!/usr/bin/python3
"""Crash and race trials of the batch jobs on a real installation.

    trials.py crash BUILD_DIR KILLS [SEED]
    trials.py race BUILD_DIR PAIRS [SEED]

crash: runs /C, /S, /SNEW, /R and /R on a large log (its pack) and kills
each with SIGKILL at a random moment; after each kill every listing and the
log must be a valid table holding its old or its new records, a re-run must
end as a clean run does, with the same listings and log (every logged
download counted exactly once), and nothing may be left behind.

race: starts two jobs on one installation a few milliseconds apart (/R+/R,
/R+/C, /C+/S, /S+/S); afterwards no count may be lost or doubled, no
change lost while its job reported it done, and every job must have done
its work or said that the directory or the log is held.

Prints one line per kind with its figures and exits 1 on the first fault,
naming it. Called by tools/crash-trials.sh and tools/race-trials.sh.
"""
import collections
import contextlib
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

LISTING_FIELDS = [("ENTRYTYPE", "N", 2), ("DOSNAME", "C", 12), ("SIZE", "N", 4), ("DATE", "D", 8),
                  ("DESCRIPTIO", "C", 76), ("DLCOUNT", "N", 5)]
LOG_FIELDS = [("DFILE", "C", 12), ("DOSNAME", "C", 12)]
ENTRIES = 1500          # file entries of each listing
MISSING_EVERY = 7       # every 7th listed file is not on disk
RESIZED_EVERY = 11      # every 11th has another size on disk
HELD_MARKS = ("being updated by another run", "is being edited", "in use by another operator",
              "being edited by another operator")
WORK_SUFFIXES = (".$$$", ".SRT", ".$NW", ".$DL", ".JNL", ".PCK", ".RCV")


class Fault(Exception):
    pass


# ---- tables -------------------------------------------------------------

def write_table(path, fields, rows):
    """A dBASE III table; rows are (deleted, [values]) with texts as bytes."""
    record_length = 1 + sum(width for _, _, width in fields)
    header = struct.pack("<BBBBIHH20x", 3, 99, 6, 1, len(rows), 32 + 32 * len(fields) + 1, record_length)
    for name, kind, width in fields:
        header += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, 0)
    out = [header + b"\r"]
    for deleted, values in rows:
        record = b"*" if deleted else b" "
        for (_, kind, width), value in zip(fields, values):
            value = value if isinstance(value, bytes) else str(value).encode()
            value = value[:width]
            record += value.rjust(width) if kind == "N" else value.ljust(width)
        out.append(record)
    out.append(b"\x1a")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"".join(out))


def read_table(path):
    """The records (flag and field bytes) the header counts; Fault when the
    file is no table or ends inside its records."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 32:
        raise Fault(f"{path} is no table: {len(data)} bytes")
    count, header_length, record_length = struct.unpack("<IHH", data[4:12])
    if data[header_length - 1:header_length] != b"\r" or record_length < 2:
        raise Fault(f"{path} is no table: its header is damaged")
    if len(data) < header_length + count * record_length:
        raise Fault(f"{path} ends inside its records")
    return [data[header_length + i * record_length:header_length + (i + 1) * record_length] for i in range(count)]


def independent_check(path):
    """What an independent reader (python3-dbfread) makes of the table."""
    try:
        import dbfread
    except ImportError:
        return
    try:
        list(dbfread.DBF(path, encoding="cp437", load=False, ignore_missing_memofile=True).records)
    except Exception as e:
        raise Fault(f"{path} is not read by dbfread: {e}")


def count_of(record):
    return int(record[1 + 2 + 12 + 4 + 8 + 76:].strip() or b"0")


def without_counts(records):
    return [r[:1 + 2 + 12 + 4 + 8 + 76] for r in records]


# ---- the installation ----------------------------------------------------

def entries(directory):
    rows = [(False, [0, "", "", "", "Listing %d of the trials" % directory, ""])]
    for n in range(ENTRIES, 0, -1):   # in no order, for the sort
        name = "F%d%04d.ZIP" % (directory, (n * 7919) % 10000)
        rows.append((False, [1, name, 1 + n % 50, "1995%02d%02d" % (1 + n % 12, 1 + n % 28),
                             "File %d of listing %d" % (n, directory), n % 100]))
        if n % 5 == 0:
            rows.append((False, [2, "", "", "", "its second line", ""]))
    return rows


def build_template(build, folder):
    subprocess.run([os.path.join(build, "vrkdemo"), folder], check=True, stdout=subprocess.DEVNULL)
    for directory, path in ((1, "FILES/UPLOADS"), (2, "FILES/DOCS")):
        rows = entries(directory)
        write_table(os.path.join(folder, "DIRFILES/%d/FILES00%d.DBF" % (directory, directory)), LISTING_FIELDS, rows)
        target = os.path.join(folder, path)
        shutil.rmtree(target)
        os.makedirs(target)
        for index, (_, values) in enumerate(rows):
            if values[0] != 1 or index % MISSING_EVERY == 0:
                continue
            size = int(values[2]) * 1024 - (0 if index % RESIZED_EVERY else -5000)
            with open(os.path.join(target, values[1]), "wb") as f:
                f.truncate(max(size, 0))
    # A listing that is no table: its downloads always stay in the log.
    os.makedirs(os.path.join(folder, "DIRFILES/9"))
    with open(os.path.join(folder, "DIRFILES/9/FILES009.DBF"), "wb") as f:
        f.write(b"not a table")


def listed_names(folder, directory):
    records = read_table(os.path.join(folder, "DIRFILES/%d/FILES00%d.DBF" % (directory, directory)))
    return [r[3:15].strip().decode() for r in records if r[1:3].strip() == b"1"]


def write_log(folder, records, kept_every=0):
    """`records` downloads of files of listings 1 and 2 that are on disk,
    and with kept_every every so many one for the listing that is no table."""
    rng = random.Random(records)
    # Only files on disk: the check keeps their entries.
    disk = {1: "FILES/UPLOADS", 2: "FILES/DOCS"}
    names = {d: [n for n in listed_names(folder, d) if os.path.exists(os.path.join(folder, disk[d], n))]
             for d in (1, 2)}
    rows = []
    for i in range(records):
        if kept_every and i % kept_every == 0:
            rows.append((False, ["FILES009.DBF", "K%06d.ZIP" % (i % 100000)]))
            continue
        d = rng.choice((1, 2))
        rows.append((False, ["FILES00%d.DBF" % d, rng.choice(names[d][:60])]))
    write_table(os.path.join(folder, "CTL/DLCOUNT.DBF"), LOG_FIELDS, rows)


TABLES = ("DIRFILES/1/FILES001.DBF", "DIRFILES/2/FILES002.DBF", "CTL/DLCOUNT.DBF")


def snapshot(folder):
    return {t: read_table(os.path.join(folder, t)) for t in TABLES}


def file_names(folder):
    names = set()
    for root, _, files in os.walk(folder):
        for name in files:
            names.add(os.path.relpath(os.path.join(root, name), folder))
    return names


def leftovers(folder):
    return sorted(n for n in file_names(folder)
                  if n.upper().endswith(WORK_SUFFIXES) or os.path.basename(n).startswith(".vrkcopy"))


def restore(template, folder):
    """The folder as the template: the tables are copied afresh, anything
    else a job left is removed (the files on disk never change)."""
    if not os.path.exists(folder):
        shutil.copytree(template, folder, symlinks=True)
        return
    for name in file_names(folder) - file_names(template):
        os.remove(os.path.join(folder, name))
    for tables in ("DIRFILES", "CTL"):
        shutil.rmtree(os.path.join(folder, tables))
        shutil.copytree(os.path.join(template, tables), os.path.join(folder, tables), symlinks=True)


# ---- running the program -------------------------------------------------

OPERATIONS = {
    "/C": ["/A:FILES", "/D:1", "/C"],
    "/S": ["/A:FILES", "/D:1", "/S"],
    "/SNEW": ["/A:FILES", "/D:1", "/SNEW"],
    "/R": ["/R"],
    "pack": ["/R"],
}


def start(build, folder, operation):
    return subprocess.Popen([os.path.join(build, "vireka"), "--home", folder] + OPERATIONS[operation],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def finish(process):
    output, _ = process.communicate()
    return process.returncode, output.decode("utf-8", "replace")


def run(build, folder, operation):
    return finish(start(build, folder, operation))


@contextlib.contextmanager
def trial_folders(build, kind):
    """A demo installation to start each trial from, and the folder the
    trials run in; both go at the end."""
    work = tempfile.mkdtemp(prefix=f"vrk-{kind}-")
    try:
        template = os.path.join(work, "template")
        build_template(build, template)
        yield template, os.path.join(work, "run")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- crash trials --------------------------------------------------------

def prepare(operation, folder):
    if operation == "/R":
        write_log(folder, 3000, kept_every=10)
    elif operation == "pack":
        write_log(folder, 60000, kept_every=3)


def crash(build, kills, seed):
    rng = random.Random(seed)
    with trial_folders(build, "crash") as (template, folder):
        operations = list(OPERATIONS)
        golden = {}
        for operation in operations:
            restore(template, folder)
            prepare(operation, folder)
            before = snapshot(folder)
            began = time.monotonic()
            status, output = run(build, folder, operation)
            golden[operation] = (before, snapshot(folder), status, file_names(folder), time.monotonic() - began)
        figures = {op: [0, 0] for op in operations}   # kills, kills that left work to finish
        for trial in range(kills):
            operation = operations[trial % len(operations)]
            before, after, status, names, duration = golden[operation]
            restore(template, folder)
            prepare(operation, folder)
            process = start(build, folder, operation)
            time.sleep(rng.uniform(0, duration * 1.1))
            process.send_signal(signal.SIGKILL)
            finish(process)
            where = f"{operation} trial {trial} (seed {seed})"
            killed = snapshot(folder)
            for table in TABLES:
                independent_check(os.path.join(folder, table))
                if table != "CTL/DLCOUNT.DBF" and killed[table] not in (before[table], after[table]):
                    raise Fault(f"{where}: {table} holds neither its old nor its new records")
            figures[operation][0] += 1
            if killed != after or leftovers(folder):
                figures[operation][1] += 1
            rerun_status, output = run(build, folder, operation)
            if rerun_status != status:
                raise Fault(f"{where}: the re-run ended with {rerun_status}, a clean run with {status}:\n{output}")
            now = snapshot(folder)
            for table in TABLES:
                if now[table] != after[table]:
                    raise Fault(f"{where}: after the re-run {table} differs from a clean run's"
                                + (" (a download counted twice or lost)" if operation in ("/R", "pack") else ""))
            if file_names(folder) != names:
                raise Fault(f"{where}: left behind {sorted(file_names(folder) - names)}")
        for operation in operations:
            kills_done, unfinished = figures[operation]
            print(f"crash {operation:6} kills {kills_done:5}  left work for the re-run {unfinished:5}  "
                  f"all re-runs as a clean run")


# ---- race trials ---------------------------------------------------------

def outcome(status, output, where):
    if status == 0:
        return "done"
    if any(mark in output for mark in HELD_MARKS):
        return "held"
    raise Fault(f"{where}: a run neither did its work nor said it was held (status {status}):\n{output}")


def race(build, pairs, seed):
    rng = random.Random(seed)
    with trial_folders(build, "race") as (template, folder):
        write_log(template, 400)
        # What each job alone, and each order of two, makes of the listing.
        alone = {}
        for sequence in (("/C",), ("/S",), ("/R",), ("/C", "/S"), ("/S", "/C")):
            restore(template, folder)
            for operation in sequence:
                run(build, folder, operation)
            alone[sequence] = snapshot(folder)
        original = snapshot(template)
        logged = collections.Counter((record[1:13].strip(), record[13:25].strip())
                                     for record in original["CTL/DLCOUNT.DBF"])
        kinds = [("/R", "/R"), ("/R", "/C"), ("/C", "/S"), ("/S", "/S")]
        figures = {kind: {} for kind in kinds}
        for pair in range(pairs):
            kind = kinds[pair % len(kinds)]
            first, second = kind if rng.random() < 0.5 else kind[::-1]
            restore(template, folder)
            a = start(build, folder, first)
            time.sleep(rng.uniform(0, 0.02))
            b = start(build, folder, second)
            where = f"{first}+{second} pair {pair} (seed {seed})"
            results = {}
            for operation, process in ((first, a), (second, b)):
                results.setdefault(operation, []).append(outcome(*finish(process), where))
            now = snapshot(folder)
            check_pair(kind, results, now, original, alone, logged, where)
            if leftovers(folder):
                raise Fault(f"{where}: left behind {leftovers(folder)}")
            key = " ".join(sorted(f"{op}:{r}" for op, rs in results.items() for r in rs))
            figures[kind][key] = figures[kind].get(key, 0) + 1
        for kind in kinds:
            counted = ", ".join(f"{key} {n}" for key, n in sorted(figures[kind].items()))
            print(f"race {kind[0]}+{kind[1]:3} pairs {sum(figures[kind].values()):4}  no count lost or doubled, "
                  f"no change lost  ({counted})")


def check_counts(now, original, logged, where):
    """Every logged download is in its listing's count or still in the log,
    once."""
    live = {}
    for record in now["CTL/DLCOUNT.DBF"]:
        if record[:1] != b"*":
            key = (record[1:13].strip(), record[13:25].strip())
            live[key] = live.get(key, 0) + 1
    for directory in (1, 2):
        table = "DIRFILES/%d/FILES00%d.DBF" % (directory, directory)
        listing = ("FILES00%d.DBF" % directory).encode()
        old = {r[3:15].strip(): count_of(r) for r in original[table] if r[1:3].strip() == b"1"}
        for record in now[table]:
            name = record[3:15].strip()
            if record[1:3].strip() != b"1" or name not in old:
                continue
            expected = old[name] + logged.get((listing, name), 0)
            if count_of(record) + live.get((listing, name), 0) != expected:
                raise Fault(f"{where}: {name.decode()} in {table} counts {count_of(record)} with "
                            f"{live.get((listing, name), 0)} downloads left in the log; {expected} were due")


def check_pair(kind, results, now, original, alone, logged, where):
    table = "DIRFILES/1/FILES001.DBF"
    check_counts(now, original, logged, where)
    done = {op for op, rs in results.items() if "done" in rs}
    if kind == ("/R", "/C"):
        expected = alone[("/C",)] if "/C" in done else original
        if without_counts(now[table]) != without_counts(expected[table]):
            raise Fault(f"{where}: the check's changes are {'lost' if '/C' in done else 'there though it was held'}")
        return
    if kind == ("/R", "/R"):
        if not done:
            raise Fault(f"{where}: neither run counted")
        if now != alone[("/R",)]:
            raise Fault(f"{where}: the listings differ from one clean run's")
        return
    if kind == ("/C", "/S"):
        allowed = {frozenset(): [original], frozenset({"/C"}): [alone[("/C",)]], frozenset({"/S"}): [alone[("/S",)]],
                   frozenset({"/C", "/S"}): [alone[("/C", "/S")], alone[("/S", "/C")]]}[frozenset(done)]
    else:
        allowed = [alone[("/S",)]] if done else [original]
    if not any(now[table] == a[table] for a in allowed):
        raise Fault(f"{where}: the listing is not what the jobs that reported done make of it ({sorted(done)})")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("crash", "race"):
        sys.stderr.write(__doc__)
        return 2
    build, count = os.path.abspath(sys.argv[2]), int(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else random.randrange(1 << 30)
    try:
        (crash if sys.argv[1] == "crash" else race)(build, count, seed)
    except Fault as fault:
        print(f"FAULT: {fault}")
        return 1
    return 0


sys.exit(main())
