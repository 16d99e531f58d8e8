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
import subprocess
import sys
import tempfile

import parent_run

# The door's own words on a processor before the 386.
REFUSAL = b"needs a 386 or later\r\n"


def main():
    linux_door, com, stub, table = parent_run.start(__doc__)
    checked = parent_run.map_value(com, "__cpu_checked")
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        parent_run.prepare(root, table, com, stub)
        linux = subprocess.run([linux_door, "DROP.TXT"], cwd=root, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, timeout=30)
        for cpu, expected in (("8086", (REFUSAL, 2)), ("286", (REFUSAL, 2)),
                              ("386", (linux.stdout, linux.returncode))):
            parent_run.run_dosbox(root, ("OUT.TXT", "CPUSTUB.TXT"),
                                  "CPUSTUB.COM %s %d PLOVEN.COM DROP.TXT < NUL > OUT.TXT"
                                  % (cpu, checked))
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
            failures += parent_run.print_case("%s: %s, %r" % (cpu, report, out[:40]), problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
