#!/usr/bin/env python3
"""The DOS door in a block too small for it, and in one just large enough: HOLE.COM leaves it a
hole of N paragraphs right below another block and reports the door's status, whether the chain
of memory-block headers is intact and whether the neighbouring block is unchanged. A door that
does not fit says so and ends with status 2; one that fits runs the whole visit, as the Linux
door does on the same files and keys. Either way DOS's memory is as it was, but for what DOS
itself writes when it starts a .COM: DOSBox puts its stack at offset FFFEh whatever the block,
and writes 8 bytes there before the first instruction. So each hole is first given to a program
that only ends (END.COM), and the door may change no byte of the neighbour outside the span
that one's start changed.

    tests/dos/parent/small_block.py LINUX_DOOR PLOVEN.COM HOLE.COM

The door's need comes from the link map beside PLOVEN.COM. Each hole is a DOSBox run of its own.
Exits 77 (skipped) when dosbox is not installed.
"""

import os
import re
import subprocess
import sys
import tempfile

import parent_run

# The door's own words when its block is too small.
REFUSAL = b"cannot allocate memory\r\n"
KEYS = b"yx"
ONLY_ENDS = bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21])  # mov ax, 4C00h; int 21h


def read_report(path):
    """HOLE.TXT's three lines, the missing ones empty."""
    with open(path, "rb") as f:
        lines = f.read().decode().split("\r\n")
    return (lines + ["", "", ""])[:3]


def changed_span(line):
    """(lowest, highest) offset of the neighbour's changed bytes, None when it is unchanged, or
    the line itself when it says neither."""
    if line == "neighbour unchanged":
        return None
    found = re.fullmatch(r"neighbour changed \d+ from (\d+) to (\d+)", line)
    return (int(found.group(1)), int(found.group(2))) if found else line


def within(span, allowed):
    if span is None:
        return True
    if isinstance(span, str) or not isinstance(allowed, tuple):
        return False
    return allowed[0] <= span[0] and span[1] <= allowed[1]


def main():
    linux_door, com, hole, table = parent_run.start(__doc__)
    # What the door checks its block against.
    need = parent_run.map_value(com, "__program_paragraphs")
    holes = [("15 KiB", 15 * 1024 // 16), ("exactly what the door needs", need),
             ("one paragraph less", need - 1)]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        parent_run.prepare(root, table, com, hole)
        table.write(os.path.join(root, "KEYS.TXT"), KEYS)
        table.write(os.path.join(root, "END.COM"), ONLY_ENDS)
        linux = subprocess.run([linux_door, "DROP.TXT"], cwd=root, input=KEYS,
                               stdout=subprocess.PIPE, timeout=30)
        for name, paragraphs in holes:
            parent_run.run_dosbox(root, ("OUT.TXT", "HOLE.TXT", "BASE.TXT"),
                                  "HOLE.COM %d END.COM" % paragraphs, "copy HOLE.TXT BASE.TXT",
                                  "HOLE.COM %d PLOVEN.COM DROP.TXT < KEYS.TXT > OUT.TXT"
                                  % paragraphs)
            fits = paragraphs >= need
            expected = (linux.stdout, linux.returncode) if fits else (REFUSAL, 2)
            problems = []
            try:
                base = read_report(os.path.join(root, "BASE.TXT"))
                report = read_report(os.path.join(root, "HOLE.TXT"))
                with open(os.path.join(root, "OUT.TXT"), "rb") as f:
                    out = f.read()
            except FileNotFoundError:
                base = report = ["no report: HOLE.COM did not finish", "", ""]
                out = b""
            if report[0] != "status %d" % expected[1]:
                problems.append("%s, where the door should end with status %d"
                                % (report[0], expected[1]))
            if report[1] != "chain intact":
                problems.append(report[1])
            if not within(changed_span(report[2]), changed_span(base[2])):
                problems.append("%s, where a program that only ends leaves it %s"
                                % (report[2], base[2].replace("neighbour ", "")))
            if table.DATE.sub(b"<date>", out) != table.DATE.sub(b"<date>", expected[0]):
                problems.append("output " + table.first_difference(expected[0], out))
            failures += parent_run.print_case("%s: %d paragraphs (the door needs %d), %s" % (
                name, paragraphs, need, "; ".join(report)), problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
