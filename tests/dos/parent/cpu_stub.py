#!/usr/bin/env python3
"""The DOS door's processor test, run: CPUSTUB.COM starts the door single-stepped up to the end
of the test (__cpu_checked in the link map) and makes each PUSHF there see FLAGS as an 8086, a
286 or a 386 leaves them. On the 8086 and the 286 the door must write its one line and end with
status 2; on the 386 it must go on into the visit, here with its keys from NUL, and end as the
Linux door does with its input ended.

    tests/dos/parent/cpu_stub.py LINUX_DOOR PLOVEN.COM CPUSTUB.COM

Each processor is a DOSBox run of its own. Exits 77 (skipped) when dosbox is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TESTS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from small_block import door_table  # noqa: E402  (the table's samples and date pattern)

SKIPPED = 77
# The door's own words on a processor before the 386.
REFUSAL = b"needs a 386 or later\r\n"


def cpu_checked(com):
    """The offset of the end of the processor test, from the link map written next to it."""
    with open(os.path.splitext(com)[0] + ".map") as f:
        found = re.search(r"^\s+0x([0-9a-f]+)\s+__cpu_checked$", f.read(), re.M)
    if not found:
        sys.exit("no __cpu_checked in the link map of " + com)
    return int(found.group(1), 16)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux_door, com, stub = (os.path.abspath(p) for p in sys.argv[1:])
    if not shutil.which("dosbox"):
        print("dosbox is not installed: skipped (scripts/install-deps test installs it)")
        sys.exit(SKIPPED)
    table = door_table()
    checked = cpu_checked(com)
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name in ("PLOVEN.ANS", "USER.LST"):
            shutil.copy(os.path.join(table.EXAMPLES, name), root)
        table.write(os.path.join(root, "DROP.TXT"), table.drop_file())
        shutil.copy(com, os.path.join(root, "PLOVEN.COM"))
        shutil.copy(stub, os.path.join(root, "CPUSTUB.COM"))
        linux = subprocess.run([linux_door, "DROP.TXT"], cwd=root, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, timeout=30)
        for cpu, expected in (("8086", (REFUSAL, 2)), ("286", (REFUSAL, 2)),
                              ("386", (linux.stdout, linux.returncode))):
            for leftover in ("OUT.TXT", "CPUSTUB.TXT"):
                if os.path.exists(os.path.join(root, leftover)):
                    os.remove(os.path.join(root, leftover))
            subprocess.run([os.path.join(DOS_TESTS, "dosbox-run"), "--timeout", "20", root,
                            "CPUSTUB.COM %s %d PLOVEN.COM DROP.TXT < NUL > OUT.TXT"
                            % (cpu, checked)], stdin=subprocess.DEVNULL)
            try:
                with open(os.path.join(root, "CPUSTUB.TXT"), "rb") as f:
                    report = f.read().decode().strip()
                with open(os.path.join(root, "OUT.TXT"), "rb") as f:
                    out = f.read()
            except FileNotFoundError:
                report, out = "no report: CPUSTUB.COM did not finish", b""
            problems = []
            if report != "status %d" % expected[1]:
                problems.append("%s, where the door should end with status %d"
                                % (report, expected[1]))
            if table.DATE.sub(b"<date>", out) != table.DATE.sub(b"<date>", expected[0]):
                problems.append("output " + table.first_difference(expected[0], out))
            print("%s %s: %s, %r" % ("FAIL" if problems else "ok  ", cpu, report, out[:40]))
            for problem in problems:
                print("     " + problem)
            failures += bool(problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
