"""What the sample files' generators share: the program's own table of
cells, read from screen/screen_facts.h, and the main that writes a file or
checks that the committed one is fresh.

The table is read from its rows as the source writes them, one cell a
line under the column-header comment:

    // column row  figure                    offsets in the record
    {46, 2, figure::header_line, 0, 0, 0},
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OVERLAY_H = os.path.join(HERE, os.pardir, "screen", "screen_facts.h")

_TABLE = re.compile(r"STATS_CELLS\[\]\s*=\s*\{(.*?)\n\};", re.S)
_ROW = re.compile(r"\{\s*(\d+)\s*,\s*(\d+)\s*,\s*figure::(\w+)\s*,"
                  r"\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\}")


def stats_cells(path=OVERLAY_H):
    """The cells in drawing order, as dicts: column, row, figure (its
    name in the program), offsets (the record fields it reads)."""
    with open(path, encoding="utf-8") as f:
        table = _TABLE.search(f.read())
    if not table:
        sys.exit(f"{path}: no STATS_CELLS table")
    cells = []
    for line in table.group(1).splitlines():
        line = line.split("//")[0].strip()
        if not line:
            continue
        row = _ROW.fullmatch(line.rstrip(","))
        if not row:
            sys.exit(f"{path}: a row of STATS_CELLS that is not a cell: {line}")
        column, screen_row, kind, *offsets = row.groups()
        cells.append(dict(column=int(column), row=int(screen_row), figure=kind,
                          offsets=tuple(int(o) for o in offsets)))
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
