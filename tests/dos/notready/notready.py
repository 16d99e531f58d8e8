#!/usr/bin/env python3
"""The DOS door's reads on a drive that DOS cannot read, in DOSBox under NOTREADY.COM: a drive
that is not ready (DOS's critical error, INT 24h) and the second letter of a one-floppy PC (the
diskette swap DOS would ask the local console for). Each file the door reads is put there in
turn. The door must give the message and status that the Linux door gives for the same file
missing; every critical error must be answered by the door's own handler (its address from the
link map) with Fail, and none asked of the host's; the door must put the host's handler back
itself; a swap must be refused before any open reaches the drive; and the vector table must be
as NOTREADY left it. One more case ends the door at its first key test (in the key wait, as the
question reads keys without one), as a DOS's break handling does on a Ctrl-C there: the door
never reaches its end, and DOS, putting back the vectors kept in the door's PSP, must leave the
table as it was all the same.

    tests/dos/notready/notready.py LINUX_DOOR PLOVEN.COM NOTREADY.COM

Each case is a DOSBox run of its own. Exits 77 (skipped) when dosbox is not installed.
"""

import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(DOS_TESTS, os.pardir, os.pardir, "scripts"))
from link_map import map_value  # noqa: E402
sys.path.insert(0, os.path.join(DOS_TESTS, "parent"))
from parent_run import door_table  # noqa: E402

SKIPPED = 77
FAIL = 3  # the critical error's answer that fails the DOS call
KEYS = b"yx"
MOST = 16  # entries NOTREADY logs
HEADER = struct.Struct("<4sHHHHHH")
ERROR = struct.Struct("<HHBB")
SET = struct.Struct("<HH")

# name, NOTREADY's words, drive to run the door from (its PLOVEN.ANS is read there), the door's
# drop-file argument, line 18 of the drop file, critical errors expected
CASES = [
    ("the drop file on a drive not ready", "E:", "C:", "E:\\DROP.TXT", b"C:\\", 1),
    ("USER.LST on a drive not ready", "E:", "C:", "DROP.TXT", b"E:\\", 1),
    ("PLOVEN.ANS on a drive not ready", "E:", "E:", "C:\\DROP.TXT", b"C:\\", 1),
    ("USER.LST on B: of one floppy drive last used as A:", "B: SWAP", "C:", "DROP.TXT", b"B:\\",
     0),
    ("a break in the key wait", "BREAK", "C:", "DROP.TXT", b"C:\\", 0),
]
BREAK = "BREAK"


def read_log(path):
    """NOTREADY's dump: the vector at load, the counts, the critical errors as (vector, answer),
    the vectors set, and whether the table now is the one the load left."""
    data = open(path, "rb").read()
    magic, load_offset, load_segment, opens, errors, sets, ended = HEADER.unpack_from(data)
    if magic != b"NRDY":
        raise ValueError("%s: not a NOTREADY dump" % path)
    at = HEADER.size
    loaded_table, at = data[at:at + 1024], at + 1024
    error_log = [ERROR.unpack_from(data, at + i * ERROR.size) for i in range(min(errors, MOST))]
    at += MOST * ERROR.size
    set_log = [SET.unpack_from(data, at + i * SET.size) for i in range(min(sets, MOST))]
    at += MOST * SET.size
    table_now = data[at:at + 1024]
    changed = [n for n in range(256) if loaded_table[4 * n:4 * n + 4] != table_now[4 * n:4 * n + 4]]
    return {"load": (load_offset, load_segment), "opens": opens, "errors": errors,
            "error_log": error_log, "sets": set_log, "ended": ended, "changed": changed}


def lay_out(root, table, number, case):
    _, words, drive, drop_arg, line_18, _ = case
    folder = os.path.join(root, "T%d" % number)
    os.makedirs(os.path.join(folder, "C"))
    os.makedirs(os.path.join(folder, "E"))
    c = os.path.join(folder, "C")
    for name in ("PLOVEN.ANS", "USER.LST"):
        shutil.copy(os.path.join(table.EXAMPLES, name), c)
    table.write(os.path.join(c, "DROP.TXT"), table.drop_file(line_18=line_18))
    table.write(os.path.join(c, "KEYS.TXT"), KEYS)
    lines = ["@echo off", "\\NOTREADY %s" % words, drive,
             "C:\\PLOVEN.COM %s < C:\\KEYS.TXT > C:\\OUT.TXT" % drop_arg]
    lines += ["if errorlevel %d goto S%d" % (n, n) for n in reversed(table.LADDER)]
    for n in reversed(table.LADDER):
        lines += [":S%d" % n, "echo status %d > C:\\STATUS.TXT" % n, "goto E"]
    lines += [":E", "C:", "\\NOTREADY DUMP=C:\\LOG.BIN"]
    table.write(os.path.join(c, "RUN.BAT"), "\r\n".join(lines + [""]).encode())
    return folder


def linux_run(door, root, table, case):
    """The Linux door with the file that the DOS case puts on the drive missing."""
    _, _, drive, drop_arg, line_18, _ = case
    folder = os.path.join(root, "linux")
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    if drive == "C:":
        shutil.copy(os.path.join(table.EXAMPLES, "PLOVEN.ANS"), folder)
    data_dir = b"./" if line_18 == b"C:\\" else line_18
    if data_dir == b"./":
        shutil.copy(os.path.join(table.EXAMPLES, "USER.LST"), folder)
    if not drop_arg.startswith("E:"):
        table.write(os.path.join(folder, "DROP.TXT"), table.drop_file(line_18=data_dir))
    done = subprocess.run([door, drop_arg.replace("C:\\", "")], cwd=folder, input=KEYS,
                          stdout=subprocess.PIPE, timeout=30)
    return done.stdout, done.returncode


def problems_of(folder, case, linux, handler, table):
    expected_errors = case[5]
    c = os.path.join(folder, "C")
    try:
        log = read_log(os.path.join(c, "LOG.BIN"))
        status = int(open(os.path.join(c, "STATUS.TXT"), "rb").read().split()[1])
        out = open(os.path.join(c, "OUT.TXT"), "rb").read()
    except (FileNotFoundError, ValueError) as error:
        return ["no result: %s" % error]
    problems = []
    broken = case[1] == BREAK
    if broken:
        # Ended where it tests for a key: what it wrote by then is the visit but its final
        # clear screen.
        if status != 0 or log["ended"] != 1:
            problems.append("status %d after %d breaks, not 0 after 1" % (status, log["ended"]))
        masked, whole = table.DATE.sub(b"<date>", out), table.DATE.sub(b"<date>", linux[0])
        if not masked or len(masked) >= len(whole) or not whole.startswith(masked):
            problems.append("output of %d bytes is not the visit's first part (%d bytes)"
                            % (len(out), len(linux[0])))
    else:
        if status != table.ladder_step(linux[1]):
            problems.append("status %d, the Linux door's %d" % (status, linux[1]))
        if table.DATE.sub(b"<date>", out) != table.DATE.sub(b"<date>", linux[0]):
            problems.append("output " + table.first_difference(linux[0], out))
    if log["errors"] != expected_errors:
        problems.append("%d critical errors, not %d" % (log["errors"], expected_errors))
    for offset, segment, answer, _ in log["error_log"]:
        if (offset, segment) == log["load"] or offset != handler:
            problems.append("a critical error went to %04x:%04x, not the door's handler at "
                            "offset %04x" % (segment, offset, handler))
        if answer != FAIL:
            problems.append("a critical error was answered %d, not Fail" % answer)
    if expected_errors == 0 and log["opens"]:
        problems.append("%d opens reached the drive DOS would ask a swap for" % log["opens"])
    sets = [(o, s) for o, s in log["sets"]]
    if broken and (len(sets) != 1 or sets[0][0] != handler):
        problems.append("INT 24h set to %s, not to the door's handler alone"
                        % ["%04x:%04x" % (s, o) for o, s in sets])
    elif not broken and (len(sets) != 2 or sets[0][0] != handler or sets[1] != log["load"]):
        problems.append("INT 24h set to %s, not to the door's handler and back to %04x:%04x"
                        % (["%04x:%04x" % (s, o) for o, s in sets], log["load"][1],
                           log["load"][0]))
    if log["changed"]:
        problems.append("vectors changed by the run: %s" % ", ".join("%02Xh" % n
                                                                     for n in log["changed"]))
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux_door, com, notready = (os.path.abspath(p) for p in sys.argv[1:])
    if not shutil.which("dosbox"):
        print("dosbox is not installed: skipped (scripts/install-deps test installs it)")
        sys.exit(SKIPPED)
    table = door_table()
    handler = map_value(os.path.splitext(com)[0] + ".map", "dos_critical_error")
    if handler is None:
        sys.exit("no dos_critical_error in the link map of " + com)
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        folders = []
        for number, case in enumerate(CASES, 1):
            folder = lay_out(root, table, number, case)
            shutil.copy(com, os.path.join(folder, "C", "PLOVEN.COM"))
            shutil.copy(notready, os.path.join(folder, "C", "NOTREADY.COM"))
            folders.append(folder)

        def run(folder):
            subprocess.run([os.path.join(DOS_TESTS, "dosbox-run"), "--timeout", "20",
                            os.path.join(folder, "C"), "mount e \"%s\"" % os.path.join(folder, "E"),
                            "call RUN.BAT"], stdin=subprocess.DEVNULL)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            list(pool.map(run, folders))
        for folder, case in zip(folders, CASES):
            linux = linux_run(linux_door, root, table, case)
            problems = problems_of(folder, case, linux, handler, table)
            print("%s %s (Linux door: status %d)" % ("FAIL" if problems else "ok  ", case[0],
                                                    linux[1]))
            for problem in problems:
                print("     " + problem)
            failures += bool(problems)
    print("%d of %d cases fail" % (failures, len(CASES)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
