#!/usr/bin/env python3
"""The figures of `ploven-sysop check` (bench/README.md): processor time per MiB of template.

Called by bench/run with the built console and a scratch directory:

    check.py --sysop PATH --work DIR --usage PATH

`--usage` is bench/usage.c, built: each check runs under it, so that its peak memory is its own
(the kernel carries a peak across exec, and a check forked from here would start with this
script's size).

Each figure prints as `name: value (target)` with an indented line of what it was made of.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

MIB = 1024 * 1024
RUNS = 3

# name, the bytes before, the unit repeated, MiB of it
FLOODS = [
    ("flood of ESC D", b"x", b"\x1bD", 16),
    ("flood of ESC D, 64 MiB", b"x", b"\x1bD", 64),
    ("flood of ESC E", b"x", b"\x1bE", 16),
    ("flood of ESC M", b"x", b"\x1bM", 16),
    ("flood of ESC[S", b"x", b"\x1b[S", 16),
    ("flood of ESC[T", b"x", b"\x1b[T", 16),
    ("flood of ESC[L", b"x", b"\x1b[L", 16),
    ("flood of ESC[M", b"x", b"\x1b[M", 16),
    ("flood of ESC D and line feeds", b"x", b"\x1bD\n", 16),
    ("flood of ESC[2J", b"x", b"\x1b[2J", 16),
    ("flood of ESC c", b"x", b"\x1bc", 16),
    ("flood of ESC[1920b ESC[1m", b"x", b"\x1b[1920b\x1b[1m", 1),
    ("flood of a glyph, ESC[1920b ESC[1m", b"x", b"x\x1b[1920b\x1b[1m", 1),
    ("flood of repeats in changing colours", b"x", b"x\x1b[1920b\x1b[41mx\x1b[1920b\x1b[42m", 1),
    ("flood of ESC[H and a repeat", b"x", b"\x1b[Hx\x1b[1919b", 1),
    ("flood of repeats of a row and line ends", b"x", b"x\x1b[79b\r\n", 1),
    ("flood of repeats after a control glyph", b"x", b"\x01\x1b[1920b", 1),
    ("flood of a glyph and a line feed", b"x", b"x\n", 1),
    ("flood of insert-mode repeats", b"\x1b[4h", b"a\x1b[1900b", 1),
    ("flood of insert-mode repeats below the scroll region", b"\x1b[4h\x1b[5;20r\x1b[24;1Hx",
     b"\x1b[1900b", 1),
    ("flood of repeats below the scroll region", b"\x1b[5;20r\x1b[24;1Hx", b"\x1b[1900b", 1),
    ("flood of repeats from above the scroll region", b"\x1b[5;20r", b"\x1b[Hx\x1b[1900b", 1),
    ("flood of three glyphs repeated in turn", b"x", b"a\x1b[1900bb\x1b[1900bc\x1b[1900b", 1),
    ("flood of a glyph and ESC c", b"x", b"x\x1bc", 1),
    ("flood of a glyph and ESC[2J", b"x", b"x\x1b[2J", 1),
    ("flood of repeats and ESC[@", b"x", b"x\x1b[1920b\x1b[@", 1),
    ("flood of repeats and ESC[P", b"x", b"x\x1b[1920b\x1b[P", 1),
    ("flood of a glyph, ESC[3g and ESC c", b"x", b"x\x1b[3g\x1bc", 1),
    ("flood of repeats and a private mode", b"x", b"x\x1b[1920b\x1b[?25h", 1),
    ("flood of repeats and ESC 8", b"x", b"x\x1b[1920b\x1b8", 1),
]


def measured(usage, command, allowed=(0,)):
    """Processor time (user and system, seconds) and peak memory (MiB) of one run of `command`,
    as bench/usage.c reads them from wait4."""
    done = subprocess.run([usage] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = done.stderr.decode(errors="replace")
    if done.returncode not in allowed:
        sys.exit(f"check: {' '.join(command)} ended with {done.returncode}: {errors}")
    user, system, peak_kb = errors.rstrip("\n").rsplit("\n", 1)[-1].split()[1:]
    return float(user) + float(system), int(peak_kb) / 1024


def run_check(args, path):
    return measured(args.usage, [args.sysop, "check", "-q", path], (0, 1))


def spread(values, digits):
    """The lowest and highest of a figure's runs, beside its median."""
    return f"[{min(values):.{digits}f}-{max(values):.{digits}f}]"


def figure(args, name, data, target):
    path = os.path.join(args.work, name.replace(" ", "-") + ".ans")
    with open(path, "wb") as f:
        f.write(data)
    runs = [run_check(args, path) for _ in range(RUNS)]
    seconds = statistics.median(r[0] for r in runs)
    peak = max(r[1] for r in runs)
    mib = len(data) / MIB
    per_mib = [r[0] * 1000 / mib for r in runs]
    print(f"check, {name}: {statistics.median(per_mib):.1f} {spread(per_mib, 1)} ms per MiB "
          f"({target})")
    print(f"    processor time of check -q on {mib:.1f} MiB, median of {RUNS} runs: "
          f"{seconds:.3f} s, its peak memory {peak:.1f} MiB")
    os.unlink(path)


def real_art():
    """The repository's real art (tests/art), records left off, five times over: about 160 KiB
    of colour changes, cursor moves and code page 437 glyphs, as art packs hold them."""
    art_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "art")
    art = b""
    for name in sorted(os.listdir(art_dir)):
        if not name.endswith(".ans"):
            continue
        with open(os.path.join(art_dir, name), "rb") as f:
            data = f.read()
        record = data.rfind(b"SAUCE00")
        if record >= 0 and len(data) - record == 128:
            data = data[:record].removesuffix(b"\x1a")
        art += data
    return art * 5


def real_art_figure(args):
    path = os.path.join(args.work, "real-art.ans")
    data = real_art()
    with open(path, "wb") as f:
        f.write(data)
    runs = [run_check(args, path) for _ in range(RUNS)]
    seconds = statistics.median(r[0] for r in runs)
    peak = max(r[1] for r in runs)
    print(f"check, real art: {seconds * 1000:.1f} {spread([r[0] * 1000 for r in runs], 1)} ms "
          f"(about 10)")
    print(f"    processor time of check -q on {len(data) // 1024} KiB of the tests' real art, "
          f"median of {RUNS} runs, start-up included; its peak memory {peak:.1f} MiB")
    os.unlink(path)


def over_unterm(args):
    """check -q on the tests' real art concatenated to 1 and 16 MiB, over libvterm's own unterm
    playing the same file on an 80x24 screen: processor time, runs alternately."""
    unterm = shutil.which("unterm")
    if not unterm:
        print("check over unterm: not installed (Debian's libvterm-bin)")
        return
    art = real_art()
    for mib, runs in ((1, 5), (16, 3)):
        path = os.path.join(args.work, f"real-art-{mib}.ans")
        with open(path, "wb") as f:
            f.write((art * (mib * MIB // len(art) + 1))[:mib * MIB])
        ours, theirs = [], []
        for n in range(runs + 1):  # the first pair warms the page cache up
            pair = [(ours, [args.sysop, "check", "-q", path], (0, 1)),
                    (theirs, [unterm, "-c", "80", "-l", "24", path], (0,))]
            for into, command, allowed in pair if n % 2 == 0 else reversed(pair):
                seconds = measured(args.usage, command, allowed)[0]
                if n > 0:
                    into.append(seconds)
        ratios = [a / b for a, b in zip(ours, theirs)]
        print(f"check over unterm, real art, {mib} MiB: "
              f"{statistics.median(ours) / statistics.median(theirs):.2f} {spread(ratios, 2)} "
              f"(at most 1.2)")
        print(f"    processor time, medians of {runs} runs each: check -q "
              f"{statistics.median(ours) * 1000:.1f} ms, unterm -c 80 -l 24 "
              f"{statistics.median(theirs) * 1000:.1f} ms, on the tests' real art "
              f"({len(art) // 1024} KiB) over and over")
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sysop", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--usage", required=True)
    args = parser.parse_args()
    figure(args, "line feeds", b"\n" * (16 * MIB), "at most 10")
    line = b"x" * 79 + b"\n"
    figure(args, "text lines", line * (16 * MIB // len(line)), "printed only")
    figure(args, "repeats", b"x" + b"\x1b[9999b" * (16 * MIB // 7), "at most 100")
    # Floods of every other kind that scrolls, clears or repeats: each at most 500 ms per MiB.
    for name, before, unit, mib in FLOODS:
        units = (mib * MIB - len(before)) // len(unit)
        figure(args, name, before + unit * units, "at most 500")
    real_art_figure(args)
    over_unterm(args)


if __name__ == "__main__":
    main()
