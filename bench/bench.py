#!/usr/bin/env python3
"""The benchmark's figures for ploven, each measured side by side in one run (bench/README.md).

Called by bench/run with the built program, the C helpers and a scratch directory:

    bench.py --ploven PATH --ptyrun PATH --question PATH --copy PATH --examples DIR --work DIR
             [--strace PATH]

Every figure prints as `name: value (target)` with an indented line of what it was made of.
The exec-to-byte times of a millisecond or less go through ptyrun (C, times taken right before
execve); everything else is driven from here through scripts/ptyvisit.py.
"""

import argparse
import os
import platform
import random
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import ptyvisit  # noqa: E402  (the one pty driver of the repository)
from ptyvisit import Visit  # noqa: E402
import visit_bytes  # noqa: E402  (the visit's bytes and the prompt's pace, scripts/visit-bytes)

VISIT = visit_bytes.load()
QUESTION_END = VISIT["question"][-4:]  # its last bytes: after them the program waits for a key
CLEAR = b"\x1b[2J"  # goes out right before the template
FIRST_FIGURE = b"\x1b[0m\x1b[31m\x1b[2;46H"  # right after the template's last byte
PROMPT = VISIT["red_prompt"]  # the start of every pass of the key wait
PROMPT_TEXT = VISIT["prompt"]
# A pass: each of the prompt's characters, so many waits of so long each.
PASS_SECONDS = len(PROMPT_TEXT) * VISIT["waits_per_character"] * VISIT["frame_ms"] / 1000
RECORD_SIZE = 1024
MIB = 1024 * 1024
LAST_RECORD = 32767  # the highest record a user number reaches (see make_record_hosts)
LINES = ("pty", "pipe", "socket")

STARTUP_RUNS = 201
TEMPLATE_RUNS = {1: 21, 50: 9}  # by size in MiB
LINE_FEED_RUNS = 5
RECORD_RUNS = 101
MEMORY_RUNS = 3
WAIT_RUNS = 3
WAIT_SECONDS = 10.0
LOAD_RUNS = 3
LOAD_VISITS = 100
LOAD_SECONDS = 5.0
PINNED_VISITS = 500
PINNED_CORES = 2
PINNED_PASSES = 4
PINNED_RUNS = 3
FLOOR_START = 0.02  # seconds from the template floor's exec to its key: it is in its read by then


# ---- running visits ------------------------------------------------------------------------


def escaped(data):
    """A text for ptyrun's steps: every byte as \\xHH, so no byte is taken for an escape."""
    return "".join(f"\\x{b:02x}" for b in data)


def ptyrun(args, steps, program, cwd, bound=60):
    """One run under a fresh pty through the C harness; the times (ns after exec) of the
    awaited texts."""
    command = [args.ptyrun, "-t", str(bound), "-C", cwd]
    for kind, data in steps:
        command.append(kind if data is None else f"{kind}={escaped(data)}")
    command += ["--"] + program
    done = subprocess.run(command, capture_output=True, text=True, timeout=bound + 10)
    if done.returncode != 0:
        sys.exit(f"bench: {' '.join(command)}: {done.stderr.strip()}")
    fields = dict(item.split("=", 1) for item in done.stdout.split())
    return [int(t) for t in fields["times_ns"].split(",") if t]


def paired(runs, first, second, warm_up=3):
    """Runs the two measurements alternately, each leading in turn, so that drift on the machine
    falls on both alike; returns both lists of values after the warm-up runs."""
    a, b = [], []
    for n in range(warm_up + runs):
        order = ((first, a), (second, b)) if n % 2 == 0 else ((second, b), (first, a))
        for measure, into in order:
            value = measure()
            if n >= warm_up:
                into.append(value)
    return a, b


def ms(ns):
    return ns / 1e6


def spread(values, digits):
    """The lowest and highest of a figure's runs, printed beside its median: what this machine's
    noise moves shows there."""
    return f"[{min(values):.{digits}f}-{max(values):.{digits}f}]"


def ratios(a, b):
    """The ratio of each pair of paired runs: the spread of a ratio of medians."""
    return [x / y for x, y in zip(a, b)]


def visit(args, cwd, line="pty", keep=False, bound=60.0, cpus=None):
    return Visit([args.ploven, "dropfile.txt"], cwd, line=line, keep=keep, bound=bound, cpus=cpus)


def expect(condition, why):
    if not condition:
        sys.exit(f"bench: {why}")


def to_key_wait(v, answer=b"y"):
    """Answers the question and waits for the first pass of the prompt."""
    expect(v.wait_for(QUESTION_END) is not None, "no question")
    v.send(answer)
    expect(v.wait_for(PROMPT) is not None, "the key wait did not start")


def linked_statically(path):
    """Whether an ELF executable has no program interpreter (PT_INTERP), that is no loader."""
    with open(path, "rb") as f:
        head = f.read(64)
        offset = int.from_bytes(head[0x20:0x28], "little")
        size, count = int.from_bytes(head[0x36:0x38], "little"), \
            int.from_bytes(head[0x38:0x3a], "little")
        f.seek(offset)
        table = f.read(size * count)
    return all(int.from_bytes(table[n * size:n * size + 4], "little") != 3 for n in range(count))


# ---- processor time from the kernel's accounting -------------------------------------------


def kernel_threads():
    """Every kernel thread's processor seconds by pid: kthreadd and its children."""
    seconds = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if name == "2" or parent == 2:
                seconds[int(name)] = ptyvisit.cpu_seconds(int(name))
        except (OSError, ValueError, IndexError):
            pass
    return seconds


def kernel_seconds(before, after):
    """Kernel threads' time between two readings; a thread that came meanwhile counts whole."""
    return sum(t - before.get(pid, 0.0) for pid, t in after.items())


# ---- the hosts' files ----------------------------------------------------------------------


def make_template(size, seed):
    """`size` bytes of printable text in random colours, in lines of about 80 columns ending in
    LF alone, so that the program has every line end to translate; no Ctrl-Z, no metadata
    record, and not the sequence that starts the figures."""
    rnd = random.Random(seed)
    printable = bytes(32 + b % 95 for b in range(256))
    text = rnd.randbytes(size).translate(printable)
    out, at = bytearray(), 0
    while len(out) < size:
        out += b"\x1b[%d;%dm" % (rnd.randint(0, 1), rnd.randint(30, 37))
        width = rnd.randint(60, 72)
        out += text[at:at + width] + b"\n"
        at += width
    art = bytes(out[:size - 1]) + b"\n"
    assert b"\x1a" not in art and FIRST_FIGURE not in art and b"SAUCE00" not in art
    return art


def host_dir(work, name, template, user_lst, drop):
    """A working directory as a host sets it up: the template, USER.LST and a drop file.
    `template` is the template's bytes, or a list of byte strings written one after another."""
    path = os.path.join(work, name)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "PLOVEN.ANS"), "wb") as f:
        for part in template if isinstance(template, list) else [template]:
            f.write(part)
    for file_name, data in (("USER.LST", user_lst), ("dropfile.txt", drop)):
        with open(os.path.join(path, file_name), "wb") as f:
            f.write(data)
    return path


def five_digit_drop(drop, user):
    """The sample drop file for a five-digit user number. The program reads line 1 in five
    characters, so the line's end counts as a line of its own and every later line is read one
    place late; without line 2 the data directory and the header are where it reads them."""
    lines = drop.split(b"\r\n")
    return b"\r\n".join([b"%05d" % user] + lines[2:])


def record_name(user_lst, user):
    record = user_lst[user * RECORD_SIZE:(user + 1) * RECORD_SIZE]
    return record.split(b"\0", 1)[0]


def make_record_hosts(args, template, user_lst, drop):
    """Two hosts: the last record of a 32 MiB USER.LST, and record 0 of the sample's 5 records.

    The record number is the user number as a signed 16-bit value, so 32767 is the highest
    record any caller reaches: a file of 32768 records (32 MiB) ends with it. A 64 MiB file
    would only add records no user number can address, and the offset the program seeks to
    would be the same. Record 0 is read from the small sample file, so a program that read or
    scanned the whole file would show up as the 32 MiB file's cost."""
    base = user_lst[RECORD_SIZE:2 * RECORD_SIZE]  # the sample's user 1, in every record
    name = b"Last Record"
    last = name + b"\0" + base[len(name) + 1:]  # the name is zero-terminated
    far = host_dir(args.work, "record-last", template, base * LAST_RECORD + last,
                   five_digit_drop(drop, LAST_RECORD))
    near = host_dir(args.work, "record-0", template, user_lst, five_digit_drop(drop, 0))
    for path in (far, near):  # a warm page cache for both
        with open(os.path.join(path, "USER.LST"), "rb") as f:
            while f.read(MIB):
                pass
    return (far, b"\x1b[4;57H" + name + b" #%d" % LAST_RECORD), \
           (near, b"\x1b[4;57H" + record_name(user_lst, 0) + b" #0")


# ---- start-up ------------------------------------------------------------------------------


def strace_calls(args, program, cwd):
    """The system calls strace counts over a whole visit answered n, or None without strace."""
    if not args.strace:
        return None
    log = os.path.join(args.work, "startup.strace")
    v = Visit([args.strace, "-c", "-o", log, "--"] + program, cwd, keep=True)
    expect(v.wait_for(QUESTION_END) is not None, "no question under strace")
    v.send(b"n")
    v.finish()
    with open(log) as f:
        for row in f:
            fields = row.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return None


def startup(args):
    """Exec to the question's last byte: the program against a static C floor that asks too."""
    ploven = [args.ploven, "dropfile.txt"]
    seen = []
    for program in (ploven, [args.question]):
        v = Visit(program, args.examples, keep=True, bound=10)
        expect(v.wait_for(QUESTION_END) is not None, f"{program[0]} asked no question")
        v.send(b"n")
        expect(v.finish() == 0, f"{program[0]} did not end well after its key")
        seen.append(bytes(v.output))
    expect(seen[0].startswith(seen[1]) and seen[1].endswith(QUESTION_END),
           "the floor program does not write the program's question bytes")

    def measure(program):
        return lambda: ptyrun(args, [("e", QUESTION_END), ("s", b"n")], program,
                              args.examples)[0]

    a, b = paired(STARTUP_RUNS, measure(ploven), measure([args.question]), warm_up=5)
    ratio = f"{statistics.median(a) / statistics.median(b):.3f} {spread(ratios(a, b), 3)}"
    link = "static" if linked_statically(args.ploven) else "dynamic"
    calls = [strace_calls(args, p, args.examples) for p in (ploven, [args.question])]
    counted = (f"; system calls of a visit answered n: program {calls[0]}, floor {calls[1]}"
               if None not in calls else "")
    return ratio, "at most 1.15", (f"medians: program ({link}) {ms(statistics.median(a)):.3f} "
                                   f"ms, static C floor {ms(statistics.median(b)):.3f} ms, "
                                   f"{STARTUP_RUNS} runs each{counted}")


# ---- the key wait --------------------------------------------------------------------------


def key_wait_visit(args):
    """One visit held in the key wait: the times of the passes and the processor time of
    WAIT_SECONDS from the first pass on."""
    v = visit(args, args.examples, bound=40)
    try:
        to_key_wait(v)
        cpu, wall = v.cpu_seconds(), time.monotonic()
        passes = [v.last_read_ns]
        while len(passes) < 6:
            expect(v.wait_for(PROMPT) is not None, "the key wait ended early")
            passes.append(v.last_read_ns)
        v.pending = b""
        if (left := wall + WAIT_SECONDS - time.monotonic()) > 0:
            ptyvisit.drain([v], time.monotonic() + left)
        cpu_end, wall_end = v.cpu_seconds(), time.monotonic()
        expect(not v.closed, "the visit ended in the key wait")
        return (cpu_end - cpu) / (wall_end - wall), \
            (passes[5] - passes[0]) / 1e9 / (5 * PASS_SECONDS)
    finally:
        ptyvisit.finish_all([v])


def key_wait(args):
    runs = [key_wait_visit(args) for _ in range(WAIT_RUNS)]
    cost = statistics.median(r[0] for r in runs)
    pacing = statistics.median(r[1] for r in runs)
    return [("waiting cost", f"{cost:.4f} {spread([r[0] for r in runs], 4)}", "at most 0.005",
             f"processor over wall time in {WAIT_SECONDS:.0f} s of key wait, median of "
             f"{WAIT_RUNS} visits ({', '.join(f'{r[0]:.4f}' for r in runs)})"),
            ("pacing", f"{pacing:.4f} {spread([r[1] for r in runs], 4)}",
             "at most 1.03, never below 1.0",
             f"5 passes over 5 x {PASS_SECONDS:.3f} s, median of {WAIT_RUNS} visits "
             f"({', '.join(f'{r[1]:.4f}' for r in runs)})")]


def calls_per_pass(args, line):
    """The system calls of one whole pass of the prompt, from strace's log of a visit: every
    call from one write that starts the prompt to the next."""
    log = os.path.join(args.work, f"pass-{line}.strace")
    v = Visit([args.strace, "-qq", "-s", "64", "-o", log, "--", args.ploven, "dropfile.txt"],
              args.examples, line=line, bound=30)
    try:
        to_key_wait(v)
        expect(v.wait_for(PROMPT, 2) is not None, "under strace, the passes did not come")
    finally:
        ptyvisit.finish_all([v])
    with open(log) as f:
        rows = [row for row in f if "(" in row and row[0].isalpha()]  # calls, not signals
    calls = [row.split("(", 1)[0] for row in rows]
    starts = [n for n, row in enumerate(rows)
              if row.startswith("write(") and PROMPT_TEXT.decode() in row]
    expect(len(starts) >= 3, f"strace's log on a {line} shows {len(starts)} prompts")
    one = calls[starts[1]:starts[2]]
    kinds = {name: one.count(name) for name in sorted(set(one))}
    return len(one), ", ".join(f"{name} {n}" for name, n in sorted(kinds.items(),
                                                                    key=lambda k: -k[1]))


# ---- templates -----------------------------------------------------------------------------


def template_hosts(args, art, user_lst, drop):
    """The 1 MiB and 50 MiB hosts, and beside each the bytes the floor copies: the template as
    the program puts it on the line, every LF as CR LF."""
    sent = art.replace(b"\n", b"\r\n")
    hosts = {}
    for size in TEMPLATE_RUNS:
        host = host_dir(args.work, f"template-{size}", [art] * size, user_lst, drop)
        sent_path = os.path.join(args.work, f"template-{size}.sent")
        with open(sent_path, "wb") as f:
            for _ in range(size):
                f.write(sent)
        hosts[size] = (host, sent_path, len(sent) * size)
    return hosts, sent


def template_check(args, host, line, art_sent, size):
    """The program sends the template on this line exactly as the floor is given it."""
    v = visit(args, host, line=line, keep=True, bound=120)
    expect(v.wait_for(QUESTION_END) is not None, f"no question on a {line}")
    v.send(b"y")
    expect(v.wait_for(FIRST_FIGURE) is not None, f"no figures after the template on a {line}")
    v.kill()
    out = bytes(v.output)
    at = out.find(CLEAR)
    expect(at >= 0 and out[at + len(CLEAR):].startswith(art_sent * size) and
           out[at + len(CLEAR) + len(art_sent) * size:].startswith(FIRST_FIGURE),
           f"the program did not send the {size} MiB template on a {line} as the floor has it")


def read_count(v, count):
    """Reads until `count` bytes have come after what `wait_for` matched last; the time of the
    read that brought the last of them, or None if the line ended or the deadline came first."""
    got = len(v.pending)
    v.pending = b""
    while got < count:
        data = v.read(min(max(v._left(), 0), 0.5))
        if data == b"" or (data is None and v._left() <= 0):
            return None
        got += len(data or b"")
    return v.last_read_ns


def template_program(args, host, line, length):
    """From the key y to the read that brings the template's last byte."""
    v = visit(args, host, line=line, bound=120)
    expect(v.wait_for(QUESTION_END) is not None, f"no question on a {line}")
    asked = time.monotonic_ns()
    v.send(b"y")
    end = v.wait_for(CLEAR) and read_count(v, length)
    v.kill()
    expect(end is not None, f"the template did not come whole on a {line}")
    return end - asked


def start_floor(args, sent_path, host, line, keep=False):
    """The floor started, on a line as the program's, and given the time to reach its key read."""
    v = Visit([args.copy, sent_path], host, line=line, raw=True, keep=keep, bound=120)
    while v.exec_ns == 0:
        time.sleep(0.001)
    time.sleep(FLOOR_START)
    return v


def template_floor(args, sent_path, host, line, length):
    """The same for the floor: from the key to the read that brings its file's last byte."""
    v = start_floor(args, sent_path, host, line)
    asked = time.monotonic_ns()
    v.send(b"y")
    end = read_count(v, length)
    expect(end is not None and v.finish() == 0, f"the floor did not end well on a {line}")
    return end - asked


def floor_check(args, sent_path, host, line, length):
    """The floor sends its file, every byte of it, once it has its key."""
    v = start_floor(args, sent_path, host, line, keep=True)
    v.send(b"y")
    expect(v.finish() == 0 and len(v.output) == length, f"the floor failed on a {line}")
    with open(sent_path, "rb") as f:
        expect(f.read() == bytes(v.output), f"the floor changed its file on a {line}")


def templates(args, hosts, art_sent):
    figures = []
    for size, (host, sent_path, length) in hosts.items():
        for line in LINES:
            template_check(args, host, line, art_sent, size)
            floor_check(args, sent_path, host, line, length)
            runs = TEMPLATE_RUNS[size]
            a, b = paired(runs, lambda: template_program(args, host, line, length),
                          lambda: template_floor(args, sent_path, host, line, length),
                          warm_up=3 if size == 1 else 1)
            ratio = statistics.median(a) / statistics.median(b)
            figures.append((f"template, {size} MiB, {line}",
                            f"{ratio:.3f} {spread(ratios(a, b), 3)}", "at most 1.2",
                            f"medians from the key to the last of {length} bytes: program "
                            f"{ms(statistics.median(a)):.2f} ms, copy.c "
                            f"{ms(statistics.median(b)):.2f} ms, {runs} runs each"))
    return figures


def line_feeds(args, user_lst, drop):
    """Processor time of the template on a pipe: 50 MiB without a line feed, over the same
    bytes with a line feed every 80. Both templates are in the page cache (each was sent whole
    before), so what differs between them is the translation of their line ends; the time the
    kernel takes to give the program the template's pages (its system time, and the page
    faults of the visit) is shown apart."""
    rnd = random.Random(9)
    text = rnd.randbytes(50 * MIB).translate(bytes(32 + b % 95 for b in range(256)))
    plain = host_dir(args.work, "no-line-feeds", text, user_lst, drop)
    with_lines = bytearray(text)
    with_lines[79::80] = b"\n" * len(with_lines[79::80])
    lines = host_dir(args.work, "line-feeds", with_lines, user_lst, drop)
    sent = {plain: text, lines: bytes(with_lines).replace(b"\n", b"\r\n")}
    del text, with_lines
    for host, expected in sent.items():
        v = visit(args, host, line="pipe", keep=True, bound=120)
        to_key_wait(v)
        v.kill()
        expect(CLEAR + expected + FIRST_FIGURE in v.output,
               "the program did not send the 50 MiB template as it is translated")
    del sent, expected, v

    def measure(host, kernel):
        def run():
            v = visit(args, host, line="pipe", bound=120)
            expect(v.wait_for(QUESTION_END) is not None, "no question")
            before = v.cpu_seconds()
            v.send(b"y")
            expect(v.wait_for(PROMPT) is not None, "the key wait did not start")
            after = v.cpu_seconds()
            v.kill()  # the whole visit's own system time and faults, from wait4
            kernel.append((v.rusage.ru_stime, v.rusage.ru_minflt + v.rusage.ru_majflt))
            return after - before
        return run

    kernel_a, kernel_b = [], []
    a, b = paired(LINE_FEED_RUNS, measure(plain, kernel_a), measure(lines, kernel_b), warm_up=1)
    kernel_a, kernel_b = kernel_a[-LINE_FEED_RUNS:], kernel_b[-LINE_FEED_RUNS:]

    def kernel(runs):
        return (f"system {statistics.median(r[0] for r in runs) * 1e3:.1f} ms "
                f"{spread([r[0] * 1e3 for r in runs], 1)}, "
                f"{statistics.median(r[1] for r in runs):.0f} page faults")

    ratio = f"{statistics.median(a) / statistics.median(b):.3f} {spread(ratios(a, b), 3)}"
    return ratio, "at most 1.2", (f"processor time from the key to the key wait on a pipe, "
                                  f"medians: no line feed {statistics.median(a) * 1e3:.1f} ms "
                                  f"{spread([x * 1e3 for x in a], 1)}, a line feed every 80 "
                                  f"bytes {statistics.median(b) * 1e3:.1f} ms "
                                  f"{spread([x * 1e3 for x in b], 1)}, {LINE_FEED_RUNS} runs "
                                  f"each; of the whole visits, no line feed {kernel(kernel_a)}, "
                                  f"line feeds {kernel(kernel_b)}")


# ---- record lookup and memory --------------------------------------------------------------


def record_lookup(args, hosts):
    """Exec to the first figure: record 32767 of a 32 MiB USER.LST against record 0."""
    (far, _), (near, _) = hosts
    for path, name in hosts:
        v = visit(args, path, keep=True)
        to_key_wait(v)
        ptyvisit.finish_all([v])
        expect(name in v.output, f"{path}: the visit did not show {name!r}")
    program = [args.ploven, "dropfile.txt"]
    steps = [("e", QUESTION_END), ("s", b"y"), ("e", FIRST_FIGURE), ("k", None)]
    a, b = paired(RECORD_RUNS, lambda: ptyrun(args, steps, program, far)[1],
                  lambda: ptyrun(args, steps, program, near)[1])
    ratio = f"{statistics.median(a) / statistics.median(b):.3f} {spread(ratios(a, b), 3)}"
    return ratio, "at most 1.1", (f"medians: record {LAST_RECORD} of 32 MiB "
                                  f"{ms(statistics.median(a)):.3f} ms, record 0 of 5 KiB "
                                  f"{ms(statistics.median(b)):.3f} ms, {RECORD_RUNS} runs each")


def peak_mib(args, host):
    """The peak resident size of whole visits (yes, then a key), as the median of a few: the
    kernel's high-water mark (VmHWM) read in the key wait, after the template has gone out."""
    peaks = []
    for _ in range(MEMORY_RUNS):
        v = visit(args, host, bound=120)
        to_key_wait(v)
        peaks.append(v.hwm_kb() / 1024)
        status = ptyvisit.finish_all([v])[0]
        expect(status == 0, f"a visit in {host} ended with status {status}")
    return peaks


def memory(args, big_host, big_size):
    sample = peak_mib(args, args.examples)
    large = peak_mib(args, big_host)
    limit = 2 * big_size / MIB + 4
    return [("memory", f"{statistics.median(sample):.2f} MiB {spread(sample, 2)}", "at most 4 MiB",
             f"sample template, median of {MEMORY_RUNS} visits"),
            ("memory, 50 MiB template", f"{statistics.median(large):.2f} MiB {spread(large, 2)}",
             f"at most {limit:.0f} MiB",
             f"{big_size / MIB:.0f} MiB template, median of {MEMORY_RUNS} visits")]


# ---- load ----------------------------------------------------------------------------------


def start_visits(args, count, cpus=None):
    visits = []
    try:
        for _ in range(count):
            visits.append(visit(args, args.examples, bound=120, cpus=cpus))
        deadline = time.monotonic() + 60
        expect(not ptyvisit.follow(visits, QUESTION_END, 1, deadline),
               "not every visit asked its question")
        for v in visits:
            v.seen = []
            v.send(b"y")
        expect(not ptyvisit.follow(visits, PROMPT, 1, deadline),
               "not every visit reached the key wait")
    except BaseException:
        ptyvisit.finish_all(visits)
        raise
    return visits


def load_run(args):
    """LOAD_VISITS visits at once, each under its own pty, all in the key wait; their summed
    processor time over LOAD_SECONDS of wall time."""
    visits = start_visits(args, LOAD_VISITS)
    try:
        wall = time.monotonic()
        cpu = sum(v.cpu_seconds() for v in visits)
        ptyvisit.drain(visits, wall + LOAD_SECONDS)
        cpu_end = sum(v.cpu_seconds() for v in visits)
        wall_end = time.monotonic()
        expect(not any(v.closed for v in visits), "a visit ended before its key")
        return (cpu_end - cpu) / (wall_end - wall)
    finally:
        ptyvisit.finish_all(visits)


def load(args):
    runs = [load_run(args) for _ in range(LOAD_RUNS)]
    return f"{statistics.median(runs):.3f} {spread(runs, 3)}", "at most 0.5", (
        f"{LOAD_VISITS} visits in the key wait, processor seconds per second over "
        f"{LOAD_SECONDS:.0f} s, median of {LOAD_RUNS} ({', '.join(f'{r:.3f}' for r in runs)})")


def pinned_cores():
    return sorted(os.sched_getaffinity(0))[:PINNED_CORES]


def pinned_run(args):
    """PINNED_VISITS visits on PINNED_CORES cores, each given its key after PINNED_PASSES whole
    passes. Their processor time, and the kernel threads' beyond what they take when the
    visits are not there, per second of the time all are in the key wait; and the passes'
    lengths."""
    cores = pinned_cores()
    idle_threads, idle_start = kernel_threads(), time.monotonic()
    time.sleep(2.0)
    idle = kernel_seconds(idle_threads, kernel_threads()) / (time.monotonic() - idle_start)
    visits = start_visits(args, PINNED_VISITS, cpus=cores)
    try:
        wall, cpu, threads = time.monotonic(), sum(v.cpu_seconds() for v in visits), \
            kernel_threads()
        window = {}

        def reached(v):
            if not window:  # the first key ends the time in which every visit waits
                window["wall"] = time.monotonic()
                window["cpu"] = sum(u.cpu_seconds() for u in visits)
                window["threads"] = kernel_threads()
            v.send(b"x")

        late = ptyvisit.follow(visits, PROMPT, PINNED_PASSES + 1, time.monotonic() + 60, reached)
        expect(not late, f"{len(late)} visits did not wait {PINNED_PASSES} passes")
    finally:
        statuses = ptyvisit.finish_all(visits, bound=30)
    expect(all(s == 0 for s in statuses), "a pinned visit did not end well")
    seconds = window["wall"] - wall
    own = (window["cpu"] - cpu) / seconds
    kernel = kernel_seconds(threads, window["threads"]) / seconds
    passes = sorted((b - a) / 1e9 / PASS_SECONDS for v in visits
                    for a, b in zip(v.seen, v.seen[1:]))
    return {"load": own + kernel - idle, "own": own, "kernel": kernel, "idle": idle,
            "seconds": seconds, "passes": passes}


def pinned_load(args):
    runs = [pinned_run(args) for _ in range(PINNED_RUNS)]

    def med(key):
        return statistics.median(r[key] for r in runs)

    passes = sorted(p for r in runs for p in r["passes"])
    medians = [statistics.median(r["passes"]) for r in runs]
    core_list = ",".join(map(str, pinned_cores()))
    return [("load, pinned", f"{med('load'):.3f} {spread([r['load'] for r in runs], 3)}",
             "at most 0.6",
             f"{PINNED_VISITS} visits on cores {core_list}, processor seconds per second over "
             f"{med('seconds'):.1f} s with all in the key wait, medians of {PINNED_RUNS} runs: "
             f"the visits {med('own'):.3f}, kernel threads {med('kernel'):.3f} (before the "
             f"visits {med('idle'):.3f})"),
            ("load, pinned, pass length", f"median {statistics.median(passes):.4f} "
             f"{spread(medians, 4)}, maximum {passes[-1]:.4f}", "median at most 1.01",
             f"{len(passes)} passes of those visits ({PINNED_RUNS} runs; beside the median, "
             f"the lowest and highest of the runs' medians), over {PASS_SECONDS:.3f} s")]


# ---- the report ----------------------------------------------------------------------------


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for row in f:
                if row.startswith("model name"):
                    model = row.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return (f"machine: {os.cpu_count()} cores, {len(os.sched_getaffinity(0))} for this run, "
            f"CPU {model}, {platform.system()} {platform.release()} {platform.machine()}, "
            f"processor time from /proc/PID/{ptyvisit.cpu_source()}")


def show(name, value, target, detail):
    print(f"{name}: {value} ({target})")
    print(f"    {detail}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--ploven", "--ptyrun", "--question", "--copy", "--examples", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--strace", help="strace, for the counts of system calls")
    args = parser.parse_args()
    for name in ("ploven", "ptyrun", "question", "copy", "examples", "work"):  # visits run elsewhere
        setattr(args, name, os.path.abspath(getattr(args, name)))
    began = time.monotonic()
    print(machine(), flush=True)

    with open(os.path.join(args.examples, "USER.LST"), "rb") as f:
        user_lst = f.read()
    with open(os.path.join(args.examples, "dropfile.txt"), "rb") as f:
        drop = f.read()
    with open(os.path.join(args.examples, "PLOVEN.ANS"), "rb") as f:
        sample_art = f.read()

    ratio, target, detail = startup(args)
    show("start-up", ratio, target, detail)
    for figure in key_wait(args):
        show(*figure)
    if args.strace:
        for line in ("pty", "pipe"):
            count, kinds = calls_per_pass(args, line)
            show(f"waiting cost, system calls per pass, {line}", str(count), "printed only",
                 f"one pass in strace's log: {kinds}")
    else:
        print("waiting cost, system calls per pass: not measured (no strace)")
    hosts, art_sent = template_hosts(args, make_template(MIB, seed=14), user_lst, drop)
    for figure in templates(args, hosts, art_sent):
        show(*figure)
    del art_sent
    ratio, target, detail = line_feeds(args, user_lst, drop)
    show("template without line feeds", ratio, target, detail)
    ratio, target, detail = record_lookup(args, make_record_hosts(args, sample_art, user_lst,
                                                                  drop))
    show("record lookup", ratio, target, detail)
    for figure in memory(args, hosts[50][0], os.path.getsize(
            os.path.join(hosts[50][0], "PLOVEN.ANS"))):
        show(*figure)
    value, target, detail = load(args)
    show("load", value, target, detail)
    for figure in pinned_load(args):
        show(*figure)
    print(f"done in {time.monotonic() - began:.0f} s")


if __name__ == "__main__":
    main()
