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

import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TESTS = os.path.dirname(HERE)
SKIPPED = 77
# The door's own words when its block is too small.
REFUSAL = b"cannot allocate memory\r\n"
KEYS = b"yx"
ONLY_ENDS = bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21])  # mov ax, 4C00h; int 21h


def door_table():
    """The table's samples and its date pattern, from tests/dos/door-table."""
    path = os.path.join(DOS_TESTS, "door-table")
    loader = importlib.machinery.SourceFileLoader("door_table", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def door_paragraphs(com):
    """What the door checks its block against, from the link map written next to it."""
    with open(os.path.splitext(com)[0] + ".map") as f:
        found = re.search(r"^\s+0x([0-9a-f]+)\s+__program_paragraphs = ", f.read(), re.M)
    if not found:
        sys.exit("no __program_paragraphs in the link map of " + com)
    return int(found.group(1), 16)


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
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux_door, com, hole = (os.path.abspath(p) for p in sys.argv[1:])
    if not shutil.which("dosbox"):
        print("dosbox is not installed: skipped (scripts/install-deps test installs it)")
        sys.exit(SKIPPED)
    table = door_table()
    need = door_paragraphs(com)
    holes = [("15 KiB", 15 * 1024 // 16), ("exactly what the door needs", need),
             ("one paragraph less", need - 1)]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name in ("PLOVEN.ANS", "USER.LST"):
            shutil.copy(os.path.join(table.EXAMPLES, name), root)
        table.write(os.path.join(root, "DROP.TXT"), table.drop_file())
        table.write(os.path.join(root, "KEYS.TXT"), KEYS)
        shutil.copy(com, os.path.join(root, "PLOVEN.COM"))
        shutil.copy(hole, os.path.join(root, "HOLE.COM"))
        table.write(os.path.join(root, "END.COM"), ONLY_ENDS)
        linux = subprocess.run([linux_door, "DROP.TXT"], cwd=root, input=KEYS,
                               stdout=subprocess.PIPE, timeout=30)
        for name, paragraphs in holes:
            for leftover in ("OUT.TXT", "HOLE.TXT", "BASE.TXT"):
                if os.path.exists(os.path.join(root, leftover)):
                    os.remove(os.path.join(root, leftover))
            subprocess.run([os.path.join(DOS_TESTS, "dosbox-run"), "--timeout", "20", root,
                            "HOLE.COM %d END.COM" % paragraphs, "copy HOLE.TXT BASE.TXT",
                            "HOLE.COM %d PLOVEN.COM DROP.TXT < KEYS.TXT > OUT.TXT" % paragraphs],
                           stdin=subprocess.DEVNULL)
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
            print("%s %s: %d paragraphs (the door needs %d), %s" % (
                "FAIL" if problems else "ok  ", name, paragraphs, need, "; ".join(report)))
            for problem in problems:
                print("     " + problem)
            failures += bool(problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
