#!/usr/bin/env python3
"""The figures of `ploven-sysop check` (bench/README.md): processor time per MiB of template.

Called by bench/run with the built console and a scratch directory:

    check.py --sysop PATH --work DIR

Each figure prints as `name: value (target)` with an indented line of what it was made of.
"""

import argparse
import os
import statistics
import subprocess
import sys

MIB = 1024 * 1024
RUNS = 3


def run_check(sysop, path):
    """Processor time (user and system) and peak memory of one `check -q`, from wait4."""
    child = subprocess.Popen([sysop, "check", "-q", path], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read().decode(errors="replace")
    if child.returncode not in (0, 1):
        sys.exit(f"check: ploven-sysop check ended with {child.returncode}: {errors}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def figure(args, name, data, target):
    path = os.path.join(args.work, name.replace(" ", "-") + ".ans")
    with open(path, "wb") as f:
        f.write(data)
    runs = [run_check(args.sysop, path) for _ in range(RUNS)]
    seconds = statistics.median(r[0] for r in runs)
    peak = max(r[1] for r in runs)
    per_mib = seconds * 1000 / (len(data) / MIB)
    print(f"check, {name}: {per_mib:.1f} ms per MiB ({target})")
    print(f"    processor time of check -q on {len(data) // MIB} MiB, median of {RUNS} runs: "
          f"{seconds:.3f} s, peak memory {peak:.0f} MiB")
    os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sysop", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    figure(args, "line feeds", b"\n" * (16 * MIB), "at most 10")
    line = b"x" * 79 + b"\n"
    figure(args, "text lines", line * (16 * MIB // len(line)), "printed only")


if __name__ == "__main__":
    main()
