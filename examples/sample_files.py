"""What the sample files' generators share: the program's own table of
cells, as `ploven-sysop cells` prints it, and the main that writes a file or
checks that the committed one is fresh.

The console is build/ploven-sysop at the top of the tree (make builds it),
or the one PLOVEN_SYSOP names.  Its table is one header line, then a line a
cell in drawing order:

    row column width bytes offsets     figure
    8   57     5     2     694         the record's word at offset 694
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SYSOP = os.environ.get("PLOVEN_SYSOP") or os.path.join(HERE, os.pardir, "build",
                                                        "ploven-sysop")


def stats_cells():
    """The cells in drawing order, as dicts: row, column, width (columns of
    the widest form; None for a text), bytes (of each record field read:
    None for none, "text" for a text), offsets (a tuple of the fields')
    and name (as the console names the figure)."""
    try:
        table = subprocess.run([SYSOP, "cells"], check=True, capture_output=True,
                               text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"{SYSOP} cells: {e}: build the console first (make)")
    lines = table.splitlines()
    if not lines or lines[0].split() != ["row", "column", "width", "bytes", "offsets", "figure"]:
        sys.exit(f"{SYSOP} cells: not a table of cells: {table[:200]!r}")
    cells = []
    for line in lines[1:]:
        row, column, width, size, offsets, name = line.split(None, 5)
        cells.append(dict(
            row=int(row), column=int(column),
            width=None if width == "text" else int(width),
            bytes=None if size == "-" else size if size == "text" else int(size),
            offsets=() if offsets == "-" else tuple(int(o) for o in offsets.split(",")),
            name=name))
    return cells


def write_or_check(build, name, description):
    """Writes what build() returns to `name` beside the scripts, or to -o
    FILE; with --check, compares instead and returns 1 when the file is
    missing or stale."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--check", action="store_true",
                    help="exit 1 if the existing file differs")
    ap.add_argument("-o", "--output", default=os.path.join(HERE, name),
                    help="file to write or check (default: %(default)s)")
    args = ap.parse_args()

    data = build()
    if args.check:
        try:
            with open(args.output, "rb") as f:
                old = f.read()
        except OSError as e:
            print(f"{args.output}: {e.strerror}", file=sys.stderr)
            return 1
        if old != data:
            print(f"{args.output} is stale: run {sys.argv[0]}",
                  file=sys.stderr)
            return 1
        return 0
    with open(args.output, "wb") as f:
        f.write(data)
    return 0
