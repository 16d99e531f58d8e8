"""What the tests of the small parents share: the door table's samples, values from the door's
link map, a DOSBox folder holding the door, a parent and the samples, one DOSBox run in it, and
the line each case prints."""

import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TESTS = os.path.dirname(HERE)
SKIPPED = 77


def door_table():
    """The table's samples and its date pattern, from tests/dos/door-table."""
    path = os.path.join(DOS_TESTS, "door-table")
    loader = importlib.machinery.SourceFileLoader("door_table", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def map_value(com, symbol):
    """A symbol's value (a label's offset, or what the script assigned it) in the link map
    written next to the door."""
    with open(os.path.splitext(com)[0] + ".map") as f:
        found = re.search(r"^\s+0x([0-9a-f]+)\s+%s( = .*)?$" % re.escape(symbol), f.read(), re.M)
    if not found:
        sys.exit("no %s in the link map of %s" % (symbol, com))
    return int(found.group(1), 16)


def start(usage):
    """The test's arguments (the Linux door, the DOS door, the parent) as absolute paths and the
    door table; the usage when they are not three, status 77 (skipped) without dosbox."""
    if len(sys.argv) != 4:
        sys.exit(usage)
    if not shutil.which("dosbox"):
        print("dosbox is not installed: skipped (scripts/install-deps test installs it)")
        sys.exit(SKIPPED)
    return [os.path.abspath(p) for p in sys.argv[1:]] + [door_table()]


def prepare(root, table, com, parent):
    """The sample template, user file and drop file, the door as PLOVEN.COM and the parent under
    its own name, in the folder DOSBox will mount."""
    for name in ("PLOVEN.ANS", "USER.LST"):
        shutil.copy(os.path.join(table.EXAMPLES, name), root)
    table.write(os.path.join(root, "DROP.TXT"), table.drop_file())
    shutil.copy(com, os.path.join(root, "PLOVEN.COM"))
    shutil.copy(parent, os.path.join(root, os.path.basename(parent)))


def run_dosbox(root, leftovers, *commands):
    """The commands in one DOSBox run, the files an earlier case left removed first."""
    for leftover in leftovers:
        if os.path.exists(os.path.join(root, leftover)):
            os.remove(os.path.join(root, leftover))
    subprocess.run([os.path.join(DOS_TESTS, "dosbox-run"), "--timeout", "20", root, *commands],
                   stdin=subprocess.DEVNULL)


def print_case(title, problems):
    """The case's line, and one line for each of its problems; True when it has some."""
    print("%s %s" % ("FAIL" if problems else "ok  ", title))
    for problem in problems:
        print("     " + problem)
    return bool(problems)
