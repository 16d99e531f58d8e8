#!/usr/bin/env python3
"""The report of bench/run as the table of bench/README.md: `bench/run --markdown` pipes its
report through this. One row a figure, `name: value (target)`, the indented lines left out;
the machine's line and the date head the table.

    markdown.py DATE < report
"""

import sys


def row(line):
    """A figure's line as (name, value, target); the target is the last parenthesised part."""
    target = ""
    if line.endswith(")") and " (" in line:
        line, target = line[:-1].rsplit(" (", 1)
    name, value = line.rsplit(": ", 1) if ": " in line else (line, "")
    return name, value, target


def cell(text):
    return text.replace("|", "\\|")


def main():
    date = sys.argv[1] if len(sys.argv) > 1 else "an unknown date"
    machine, rows = "an unknown machine", []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line or line[0].isspace() or ": " not in line or line.startswith("done in "):
            continue
        if line.startswith("machine: "):
            machine = line.removeprefix("machine: ")
            continue
        rows.append(row(line))
    print(f"Made by one run of `bash bench/run --markdown` on {date}, on {machine}. "
          f"Each figure is made as the tables below say, the lowest and highest of its runs in "
          f"brackets.")
    print()
    print("| figure | measured | target |")
    print("|---|---|---|")
    for name, value, target in rows:
        print(f"| {cell(name)} | {cell(value)} | {cell(target)} |")


if __name__ == "__main__":
    main()
