#!/usr/bin/env python3
"""The door in DOSBox under each multitasker that MTSTUB.COM plays, all cases in one run: which
it finds, how it gives up time (one release per question key, one per prompt character), and the
prompt's pacing in emulated time. MTSTUB is the caller's line too: it answers the key test and
the key reads from a script, with no key for the first passes of the prompt.
  multitaskers.py DOOR MTSTUB [CASE-NAME-PART ...]"""

import os
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True  # no cache files in the source tree
from mtlog import INT15, INT21, INT2F, read_dump, run_dosbox, scratch_dir  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
SAMPLES = ["dropfile.txt", "USER.LST", "PLOVEN.ANS"]

# What the door must find, stated from the detection rules: OS/2 is a major DOS version of 10 or
# more (4); Windows is an INT 2Fh 1600h answer whose AX, signed, leaves a remainder above 1 when
# divided by 256, asked only when the INT 2Fh vector is not 0:0 (2); DESQview is any AL but FFh
# from its set-date check (1). The passes are those the prompt makes before the key comes.
# name                                              MTSTUB words            flags passes
CASES = [
    ("plain DOS 5, INT 2Fh leaves 1600h",               "VER=5",                0, 2),
    ("DESQview",                                        "VER=5 DV",             1, 2),
    ("Windows 3.1 in enhanced mode (0A03h)",            "VER=5 WIN=0A03",       2, 2),
    ("Windows and DESQview",                            "VER=5 WIN=0A03 DV",    3, 1),
    ("OS/2 2.x (version 20)",                           "VER=20",               4, 1),
    ("DESQview under OS/2 1.x (version 10)",            "VER=10 DV",            5, 2),
    ("Windows under OS/2",                              "VER=20 WIN=0A03",      6, 1),
    ("all three",                                       "VER=20 WIN=0A03 DV",   7, 1),
    ("AL=1 is not Windows",                             "VER=5 WIN=0001",       0, 1),
    ("AL=2 is Windows",                                 "VER=5 WIN=0002",       2, 1),
    ("AL=80h with AH below 80h is Windows",             "VER=5 WIN=0080",       2, 1),
    ("AL=FFh with AH below 80h is Windows",             "VER=5 WIN=7FFF",       2, 1),
    ("AH of 80h or more is not Windows",                "VER=5 WIN=8003",       0, 1),
    ("version 9 is not OS/2",                           "VER=9",                0, 1),
    ("a zero INT 2Fh vector skips the Windows check",   "VER=5 WIN=0A03 ZERO",  0, 1),
]

# How the door gives up time, by the whole flag word: (method, 17 ms wait before it).
RELEASE = {0: (None, False), 1: ("desqview", False), 2: ("int2f", False), 3: ("int2f", False),
           4: ("int2f", False), 5: ("int2f", True), 6: ("int2f", True), 7: ("int2f", True)}
DESQVIEW_PAUSE = (0x101A, 0x1000, 0x1025)

QUESTION_KEYS = b"xqy"  # two keys the question ignores, then yes
FINAL_KEY = b"k"
PROMPT_LENGTH = 11
CHARACTER_S = 7 * 0.018  # a character of the prompt: seven waits of 18 ms
SETTLE_S = 0.017         # the wait before a release under OS/2 with another multitasker
PACING_TOLERANCE = 0.05
NO_WAIT_S = 0.008        # a release that follows a key call with no wait comes within this
BOUND_S = 120
DOSBOX_RUNS = 2        # the cases are shared out over this many DOSBox runs at once


class Visit:
    """One visit's log, its releases, and what the checks found."""

    def __init__(self, dump):
        self.events = dump.events
        self.failures = []
        self.figures = {"events": len(self.events)}
        self.units = self.release_units()

    def fail(self, text):
        self.failures.append(text)

    def where(self, pred, after=-1):
        return [i for i, e in enumerate(self.events) if i > after and pred(e)]

    def release_units(self):
        """The releases as (kind, index of its first event); a DESQview pause is three INT 15h
        calls in order with nothing between them."""
        units = []
        i = 0
        while i < len(self.events):
            if self.events[i].is_(INT2F, 0x1680):
                units.append(("int2f", i))
            elif self.events[i].src == INT15:
                window = self.events[i:i + 3]
                if [(e.src, e.ax) for e in window] != [(INT15, ax) for ax in DESQVIEW_PAUSE]:
                    self.fail(f"INT 15h calls {[hex(e.ax) for e in window]} at event {i} are "
                              f"not the DESQview pause 101Ah, 1000h, 1025h")
                else:
                    units.append(("desqview", i))
                    i += 2
            i += 1
        return units

    def units_between(self, start, end):
        return [u for u in self.units if start < u[1] < end]


def check_detection(visit, words):
    """The three checks, once each, in the order OS/2, Windows, DESQview; Windows is not asked
    when the INT 2Fh vector is 0:0. Returns the index of the last one."""
    versions = visit.where(lambda e: e.is_(INT21, 0x3000))
    vectors = visit.where(lambda e: e.is_(INT21, 0x352F))
    windows = visit.where(lambda e: e.is_(INT2F, 0x1600))
    desqview = visit.where(lambda e: e.is_(INT21, ah=0x2B))
    if len(vectors) != 1 or len(desqview) != 1:
        visit.fail(f"the INT 2Fh vector was read {len(vectors)} times and DESQview asked "
                   f"{len(desqview)} times, not once each")
        return None
    expected_windows = 0 if "ZERO" in words else 1
    if len(windows) != expected_windows:
        visit.fail(f"INT 2Fh 1600h called {len(windows)} times, expected {expected_windows}")
    if not versions or versions[0] > vectors[0]:
        visit.fail("the DOS version was not asked before the INT 2Fh vector was read")
    if windows and not vectors[0] < windows[0] < desqview[0]:
        visit.fail("the checks were not made in the order OS/2, Windows, DESQview")
    if desqview[0] < vectors[0]:
        visit.fail("DESQview was asked before Windows")
    return desqview[0]


def check_question(visit, method, detected_at):
    """One release before each key the question reads; returns the reads' indices."""
    question = visit.where(lambda e: e.is_(INT21, ah=0x07))[:len(QUESTION_KEYS)]
    keys = bytes(visit.events[i].extra for i in question)
    if keys != QUESTION_KEYS:
        visit.fail(f"the question read {keys!r}, expected {QUESTION_KEYS!r}")
        return None
    per_key = [len(visit.units_between(a, b)) for a, b in zip([detected_at] + question, question)]
    visit.figures["question releases"] = per_key
    want = 0 if method is None else 1
    if per_key != [want] * len(question):
        visit.fail(f"releases before each question key {per_key}, expected {want} each")
    return question


def check_key_tests(visit, yes, passes):
    """After the yes: PASSES key tests that MTSTUB answers "no key", then one that finds the
    key, which is read; no release outside the passes. Returns the tests' indices."""
    tests = visit.where(lambda e: e.is_(INT21, ah=0x0B), yes)
    quiet = [i for i in tests if visit.events[i].extra == 1]
    if len(quiet) != passes or len(tests) < passes + 1 or tests[:passes] != quiet:
        visit.fail(f"key tests after yes: {len(quiet)} answered 'no key' of {len(tests)}, "
                   f"expected {passes} then one that finds the key")
        return None
    if visit.units_between(yes, tests[0]):
        visit.fail("a release between the yes and the first key test")
    after = visit.units_between(tests[passes], len(visit.events))
    if after:
        visit.fail(f"{len(after)} releases after the key test that found the key")
    final = visit.where(lambda e: e.is_(INT21, ah=0x07), tests[passes])
    if not final or visit.events[final[0]].extra != FINAL_KEY[0]:
        visit.fail("the final key was not read after the key test found it")
    return tests[:passes + 1]


def check_passes(visit, method, settles, tests):
    """Each pass, from key test to key test: one release per character, and its time."""
    character = CHARACTER_S + (SETTLE_S if settles else 0)
    want_pass = PROMPT_LENGTH * character
    want_units = 0 if method is None else PROMPT_LENGTH
    visit.figures["pass s"] = []
    for start, end in zip(tests, tests[1:]):
        inside = visit.units_between(start, end)
        seconds = visit.events[end].t - visit.events[start].t
        visit.figures["pass s"].append(round(seconds, 4))
        if len(inside) != want_units:
            visit.fail(f"{len(inside)} releases in a pass, expected {want_units}")
        if abs(seconds - want_pass) > PACING_TOLERANCE * want_pass:
            visit.fail(f"a pass took {seconds:.4f} s, expected {want_pass:.3f} s within 5 %")
        starts = [visit.events[i].t for _, i in inside]
        steps = [b - a for a, b in zip(starts, starts[1:])]
        visit.figures.setdefault("release step ms", []).extend(round(s * 1000, 2) for s in steps)
        bad = [round(s * 1000, 1) for s in steps
               if abs(s - character) > PACING_TOLERANCE * character]
        if bad:
            visit.fail(f"releases {bad} ms apart, expected {character * 1000:.0f} ms")


def check_settle(visit, settles, anchors):
    """The 17 ms wait shows as the gap from a key call (a read in the question, a key test
    before a pass) to the release that follows it."""
    gaps = []
    for anchor in anchors:
        following = [i for _, i in visit.units if i > anchor]
        if following:
            gaps.append(visit.events[following[0]].t - visit.events[anchor].t)
    if gaps:
        visit.figures["gap ms"] = [round(g * 1000, 2) for g in gaps]
    for g in gaps:
        if settles and not SETTLE_S * 0.97 <= g <= SETTLE_S + 0.010:
            visit.fail(f"a release {g * 1000:.1f} ms after a key call, expected the 17 ms wait")
        if not settles and g > NO_WAIT_S:
            visit.fail(f"a release {g * 1000:.1f} ms after a key call, expected no wait")


def check_case(words, flags, passes, dump):
    """Returns (failures, figures) for one visit."""
    visit = Visit(dump)
    if dump.lost:
        visit.fail(f"{dump.lost} events did not fit in the log")
    if dump.exit_status != 0:
        visit.fail(f"exit status {dump.exit_status}, expected 0")
    method, settles = RELEASE[flags]
    kinds = {k for k, _ in visit.units} - {method}
    if kinds:
        visit.fail(f"releases by {sorted(kinds)}, expected only {method}")
    detected_at = check_detection(visit, words)
    question = detected_at is not None and check_question(visit, method, detected_at)
    tests = question and check_key_tests(visit, question[-1], passes)
    if tests:
        check_passes(visit, method, settles, tests)
        check_settle(visit, settles, question[:-1] + tests[:-1])
    return visit.failures, visit.figures


def shown(figures):
    """Lists of figures as their range, so that a line per case stays short."""
    def one(v):
        if isinstance(v, list) and len(v) > 3:
            return f"{min(v)}..{max(v)} (n={len(v)})"
        return str(v)
    return ", ".join(f"{k} {one(v)}" for k, v in figures.items() if v != [])


def batch_lines(cases):
    lines = ["@echo off", "MTSTUB"]
    for n, (_, words, _, passes) in enumerate(cases):
        keys = (QUESTION_KEYS + FINAL_KEY).decode()
        lines += [f"MTSTUB {words} KEYS={keys} QUIET={passes}",
                  f"PLOVEN DROPFILE.TXT >OUT{n:02}.TXT",
                  f"MTSTUB DUMP=LOG{n:02}.BIN"]
    return lines


def run_group(door, stub, cases):
    """One DOSBox run of CASES in a scratch directory; returns (directory, ended, seconds)."""
    work = scratch_dir()
    shutil.copy(door, os.path.join(work, "PLOVEN.COM"))
    shutil.copy(stub, os.path.join(work, "MTSTUB.COM"))
    for name in SAMPLES:
        shutil.copy(os.path.join(SOURCE, "examples", name), os.path.join(work, name.upper()))
    with open(os.path.join(work, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(batch_lines(cases)) + "\n")
    return (work,) + run_dosbox(work, "RUN.BAT", BOUND_S)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    if not shutil.which("dosbox"):
        print("dosbox is not installed", file=sys.stderr)
        return 77
    door, stub, parts = argv[1], argv[2], argv[3:]
    cases = [c for c in CASES if not parts or any(p in c[0] for p in parts)]
    groups = [cases[g::DOSBOX_RUNS] for g in range(DOSBOX_RUNS) if cases[g::DOSBOX_RUNS]]
    with ThreadPoolExecutor(len(groups)) as pool:
        runs = list(pool.map(lambda group: run_group(door, stub, group), groups))
    failed = 0
    for group, (work, ended, seconds) in zip(groups, runs):
        print(f"DOSBox ran {len(group)} visits in {seconds:.1f} s{'' if ended else ' (killed)'}")
        bad = not ended
        for n, (name, words, flags, passes) in enumerate(group):
            path = os.path.join(work, f"LOG{n:02}.BIN")
            if not os.path.exists(path):
                failures, figures = ["no log was written"], {}
            else:
                failures, figures = check_case(words, flags, passes, read_dump(path))
            print(f"{'FAIL' if failures else 'ok':4} flags {flags}  {name}: {shown(figures)}")
            for f in failures:
                print(f"       {f}")
            bad = bad or bool(failures)
        if bad:
            print(f"kept {work}")
        else:
            shutil.rmtree(work)
        failed += bad
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
