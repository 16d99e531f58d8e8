#!/usr/bin/env python3
"""The benchmark's figures for ploven, each measured side by side in one run (bench/README.md).

Called by bench/run with the built program, the C helpers and a scratch directory:

    bench.py --ploven PATH --ptyrun PATH --question PATH --examples DIR --work DIR

Every figure prints as `name: value (target)` with an indented line of what it was made of.
Visits whose exec-to-byte times matter go through ptyrun (C, times taken right before execve);
the long waits and the hundred callers are driven from here, where milliseconds are enough.
"""

import argparse
import fcntl
import os
import platform
import random
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

QUESTION_END = b"\x037: "  # the question's last bytes: after them the program waits for a key
FIRST_FIGURE = b"\x1b[0m\x1b[31m\x1b[2;46H"  # right after the template's last byte
PROMPT = b"\x1b[0m\x1b[31mpress a key"  # the start of every pass of the key wait
PASS_SECONDS = 11 * 7 * 0.018  # a pass: 11 characters, 7 waits of 18 ms each
RECORD_SIZE = 1024
MIB = 1024 * 1024
LAST_RECORD = 32767  # the highest record a user number reaches (see make_record_hosts)

STARTUP_RUNS = 201
TEMPLATE_RUNS = 31
RECORD_RUNS = 101
MEMORY_RUNS = 3
WAIT_RUNS = 3
WAIT_SECONDS = 10.0
LOAD_RUNS = 3
LOAD_VISITS = 100
LOAD_SECONDS = 5.0


# ---- running visits ------------------------------------------------------------------------


def escaped(data):
    """A text for ptyrun's steps: every byte as \\xHH, so no byte is taken for an escape."""
    return "".join(f"\\x{b:02x}" for b in data)


def ptyrun(args, steps, program, cwd, raw=False, capture=None, bound=60):
    """One run under a fresh pty; returns the times (ns after exec) of the awaited texts and
    the exit status and memory peaks."""
    command = [args.ptyrun, "-t", str(bound), "-C", cwd]
    if raw:
        command.append("-r")
    if capture:
        command += ["-o", capture]
    for kind, data in steps:
        command.append(kind if data is None else f"{kind}={escaped(data)}")
    command += ["--"] + program
    done = subprocess.run(command, capture_output=True, text=True, timeout=bound + 10)
    if done.returncode != 0:
        sys.exit(f"bench: {' '.join(command)}: {done.stderr.strip()}")
    fields = dict(item.split("=", 1) for item in done.stdout.split())
    times = [int(t) for t in fields["times_ns"].split(",") if t]
    return {"times": times, "status": int(fields["status"]),
            "maxrss_kb": int(fields["maxrss_kb"]), "hwm_kb": int(fields["hwm_kb"])}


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


class Line:
    """A visit under its own pty, driven from here: the bytes it sent and when they came."""

    def __init__(self, program, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.proc = subprocess.Popen(program, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, close_fds=True)
        os.close(slave)
        os.set_blocking(self.master, False)
        self.tail = b""  # unmatched bytes, at most the awaited text's length less one
        self.open = True

    def read(self):
        """What the pty has now; b"" once the program's side is closed."""
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return None
        except OSError:  # EIO: every slave descriptor is closed
            data = b""
        if not data:
            self.open = False
        return data

    def count(self, data, text):
        """How many times `text` is completed by `data`."""
        window = self.tail + data
        found, at = 0, window.find(text)
        while at >= 0:
            found += 1
            at = window.find(text, at + 1)
        self.tail = window[len(window) - (len(text) - 1):]
        return found

    def send(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass  # the program has gone; what it would have read does not matter

    def end(self):
        """Waits for the program, which has had its key, and closes this side."""
        try:
            self.proc.wait(timeout=1)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def finish(lines, bound=10):
    """Ends the visits with a key each and reads their lines until they close; what is still
    open at the bound is killed."""
    for line in lines:
        line.send(b"x")
    drain(lines, time.monotonic() + bound, until_closed=True)
    for line in lines:
        line.end()


def await_texts(lines, text, bound):
    """Reads every line until each has sent `text`; False if one does not within the bound."""
    waiting = {line.master: line for line in lines}
    for line in lines:
        line.tail = b""
    deadline = time.monotonic() + bound
    poller = select.poll()
    for fd in waiting:
        poller.register(fd, select.POLLIN)
    while waiting and time.monotonic() < deadline:
        for fd, _ in poller.poll(100):
            line = waiting.get(fd)
            if line is None:
                continue
            data = line.read()
            if data == b"":
                return False
            if data and line.count(data, text):
                poller.unregister(fd)
                del waiting[fd]
    for line in lines:
        line.tail = b""
    return not waiting


def drain(lines, until, until_closed=False):
    """Reads every line until the monotonic time `until` (or, if asked, until every line has
    closed), so that no program waits on a full pty; what is read is not looked at."""
    poller = select.poll()
    by_fd = {line.master: line for line in lines if line.open}
    for fd in by_fd:
        poller.register(fd, select.POLLIN)
    while (left := until - time.monotonic()) > 0 and (by_fd or not until_closed):
        for fd, _ in poller.poll(max(1, int(left * 1000))):
            if by_fd[fd].read() == b"":
                poller.unregister(fd)
                del by_fd[fd]


# ---- processor time from the kernel's accounting -------------------------------------------


def cpu_source():
    return "schedstat" if os.path.exists("/proc/self/schedstat") else "stat"


def cpu_seconds(pid):
    """User + system time of a live process: the scheduler's nanosecond count where the kernel
    has it, else the utime + stime clock ticks of /proc/PID/stat."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except OSError:
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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
    """A working directory as a host sets it up: the template, USER.LST and a drop file."""
    path = os.path.join(work, name)
    os.makedirs(path, exist_ok=True)
    for file_name, data in (("PLOVEN.ANS", template), ("USER.LST", user_lst),
                            ("dropfile.txt", drop)):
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
    big = base * LAST_RECORD + last
    far = host_dir(args.work, "record-last", template, big, five_digit_drop(drop, LAST_RECORD))
    near = host_dir(args.work, "record-0", template, user_lst, five_digit_drop(drop, 0))
    for path in (far, near):  # a warm page cache for both
        with open(os.path.join(path, "USER.LST"), "rb") as f:
            while f.read(MIB):
                pass
    return (far, b"\x1b[4;57H" + name + b" #%d" % LAST_RECORD), \
           (near, b"\x1b[4;57H" + record_name(user_lst, 0) + b" #0")


# ---- the figures ---------------------------------------------------------------------------


def startup(args):
    """Exec to the question's last byte: the program against a C program that only writes it."""
    ploven = [args.ploven, "dropfile.txt"]
    capture = os.path.join(args.work, "question-capture")
    ptyrun(args, [("e", QUESTION_END), ("s", b"n")], ploven, args.examples, capture=capture)
    ptyrun(args, [("e", QUESTION_END)], [args.question], args.examples, raw=True,
           capture=capture + ".floor")
    with open(capture, "rb") as f, open(capture + ".floor", "rb") as g:
        ours, floor = f.read(), g.read()
    if not ours.startswith(floor) or not floor.endswith(QUESTION_END):
        sys.exit("bench: the floor program does not write the program's question bytes")

    def program():
        return ptyrun(args, [("e", QUESTION_END), ("s", b"n")], ploven, args.examples)["times"][0]

    def floor_program():
        return ptyrun(args, [("e", QUESTION_END)], [args.question], args.examples,
                      raw=True)["times"][0]

    a, b = paired(STARTUP_RUNS, program, floor_program, warm_up=5)
    ratio = statistics.median(a) / statistics.median(b)
    return ratio, "at most 1.3", (f"medians: program {ms(statistics.median(a)):.3f} ms, "
                                  f"C floor {ms(statistics.median(b)):.3f} ms, "
                                  f"{STARTUP_RUNS} runs each")


def template(args, art, user_lst, drop):
    """Exec to the last byte of a 1 MiB template, against cat of the same bytes as they go out."""
    host = host_dir(args.work, "template", art, user_lst, drop)
    sent = art.replace(b"\n", b"\r\n")
    sent_path = os.path.join(args.work, "template-sent.ans")
    with open(sent_path, "wb") as f:
        f.write(sent)
    end = sent[-64:]
    assert sent.find(end) == len(sent) - len(end)
    capture = os.path.join(args.work, "template-capture")
    steps = [("e", QUESTION_END), ("s", b"y"), ("e", FIRST_FIGURE), ("k", None)]
    ptyrun(args, steps, [args.ploven, "dropfile.txt"], host, capture=capture)
    with open(capture, "rb") as f:
        if b"\x1b[2J" + sent + FIRST_FIGURE not in f.read():
            sys.exit("bench: the program did not send the template as cat is given it")

    def program():
        return ptyrun(args, steps, [args.ploven, "dropfile.txt"], host)["times"][1]

    def cat():
        return ptyrun(args, [("e", end)], ["cat", sent_path], host, raw=True)["times"][0]

    a, b = paired(TEMPLATE_RUNS, program, cat)
    ratio = statistics.median(a) / statistics.median(b)
    return ratio, "at most 1.5", (f"medians: program {ms(statistics.median(a)):.2f} ms, "
                                  f"cat {ms(statistics.median(b)):.2f} ms for "
                                  f"{len(sent)} bytes, {TEMPLATE_RUNS} runs each")


def record_lookup(args, hosts):
    """Exec to the first figure: record 32767 of a 32 MiB USER.LST against record 0."""
    (far, far_name), (near, near_name) = hosts
    program = [args.ploven, "dropfile.txt"]
    for path, name in hosts:
        capture = os.path.join(args.work, "record-capture")
        ptyrun(args, [("e", QUESTION_END), ("s", b"y"), ("e", PROMPT), ("k", None)], program,
               path, capture=capture)
        with open(capture, "rb") as f:
            if name not in f.read():
                sys.exit(f"bench: {path}: the visit did not show {name!r}")
    steps = [("e", QUESTION_END), ("s", b"y"), ("e", FIRST_FIGURE), ("k", None)]

    def last():
        return ptyrun(args, steps, program, far)["times"][1]

    def first():
        return ptyrun(args, steps, program, near)["times"][1]

    a, b = paired(RECORD_RUNS, last, first)
    ratio = statistics.median(a) / statistics.median(b)
    return ratio, "at most 1.1", (f"medians: record {LAST_RECORD} of 32 MiB "
                                  f"{ms(statistics.median(a)):.3f} ms, record 0 of 5 KiB "
                                  f"{ms(statistics.median(b)):.3f} ms, {RECORD_RUNS} runs each")


def peak_mib(args, host):
    """The peak resident size of whole visits (yes, then a key), as the median of a few: the
    larger of the kernel's ru_maxrss at the end and VmHWM read during the key wait."""
    steps = [("e", QUESTION_END), ("s", b"y"), ("e", PROMPT), ("h", None), ("s", b"x")]
    peaks = []
    for _ in range(MEMORY_RUNS):
        run = ptyrun(args, steps, [args.ploven, "dropfile.txt"], host, bound=120)
        if run["status"] != 0:
            sys.exit(f"bench: a visit in {host} ended with status {run['status']}")
        peaks.append(max(run["maxrss_kb"], run["hwm_kb"]) / 1024)
    return statistics.median(peaks)


def memory(args, art, user_lst, drop):
    sample = peak_mib(args, args.examples)
    big = art * 50
    host = host_dir(args.work, "memory-50", big, user_lst, drop)
    large = peak_mib(args, host)
    limit = 2 * len(big) / MIB + 4
    return [("memory", f"{sample:.2f} MiB", "at most 4 MiB",
             f"sample template, median of {MEMORY_RUNS} visits"),
            ("memory, 50 MiB template", f"{large:.2f} MiB", f"at most {limit:.0f} MiB",
             f"{len(big) / MIB:.0f} MiB template, median of {MEMORY_RUNS} visits")]


def key_wait_visit(args):
    """One visit held in the key wait: the times of the passes and the processor time of
    WAIT_SECONDS from the first pass on."""
    line = Line([args.ploven, "dropfile.txt"], args.examples)
    try:
        if not await_texts([line], QUESTION_END, 10):
            sys.exit("bench: no question")
        line.send(b"y")
        passes, cpu = [], None
        deadline = time.monotonic() + 30
        end = None
        while time.monotonic() < deadline:
            wait = 0.5 if end is None else max(0.0, end - time.monotonic())
            ready, _, _ = select.select([line.master], [], [], wait)
            now = time.monotonic()
            if end is not None and now >= end:
                cpu_end, wall_end = cpu_seconds(line.proc.pid), now
                break
            if not ready:
                continue
            data = line.read()
            if data == b"":
                sys.exit("bench: the visit ended in the key wait")
            for _ in range(line.count(data, PROMPT) if data else 0):
                passes.append(now)
                if cpu is None:
                    cpu, wall = cpu_seconds(line.proc.pid), now
                    end = now + WAIT_SECONDS
        else:
            sys.exit("bench: the key wait did not start")
        if len(passes) < 6:
            sys.exit(f"bench: only {len(passes)} passes in {WAIT_SECONDS} s")
        return (cpu_end - cpu) / (wall_end - wall), (passes[5] - passes[0]) / (5 * PASS_SECONDS)
    finally:
        finish([line])


def key_wait(args):
    runs = [key_wait_visit(args) for _ in range(WAIT_RUNS)]
    cost = statistics.median(r[0] for r in runs)
    pacing = statistics.median(r[1] for r in runs)
    return [("waiting cost", f"{cost:.4f}", "at most 0.005",
             f"processor over wall time in {WAIT_SECONDS:.0f} s of key wait, median of "
             f"{WAIT_RUNS} visits ({', '.join(f'{r[0]:.4f}' for r in runs)})"),
            ("pacing", f"{pacing:.4f}", "at most 1.03, never below 1.0",
             f"5 passes over 5 x {PASS_SECONDS:.3f} s, median of {WAIT_RUNS} visits "
             f"({', '.join(f'{r[1]:.4f}' for r in runs)})")]


def load_run(args):
    """LOAD_VISITS visits at once, each under its own pty, all in the key wait; their summed
    processor time over LOAD_SECONDS of wall time."""
    lines = []
    try:
        for _ in range(LOAD_VISITS):
            lines.append(Line([args.ploven, "dropfile.txt"], args.examples))
        if not await_texts(lines, QUESTION_END, 30):
            sys.exit("bench: not every visit asked its question")
        for line in lines:
            line.send(b"y")
        if not await_texts(lines, PROMPT, 30):
            sys.exit("bench: not every visit reached the key wait")
        wall = time.monotonic()
        cpu = sum(cpu_seconds(line.proc.pid) for line in lines)
        drain(lines, wall + LOAD_SECONDS)
        cpu_end = sum(cpu_seconds(line.proc.pid) for line in lines)
        wall_end = time.monotonic()
        if any(line.proc.poll() is not None for line in lines):
            sys.exit("bench: a visit ended before its key")
        return (cpu_end - cpu) / (wall_end - wall)
    finally:
        finish(lines)


def load(args):
    runs = [load_run(args) for _ in range(LOAD_RUNS)]
    return statistics.median(runs), "at most 0.5", (
        f"{LOAD_VISITS} visits in the key wait, processor seconds per second over "
        f"{LOAD_SECONDS:.0f} s, median of {LOAD_RUNS} ({', '.join(f'{r:.3f}' for r in runs)})")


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
    nproc = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    return (f"machine: {os.cpu_count()} cores, nproc {nproc}, CPU {model}, "
            f"{platform.system()} {platform.release()} {platform.machine()}, "
            f"processor time from /proc/PID/{cpu_source()}")


def show(name, value, target, detail):
    print(f"{name}: {value} ({target})")
    print(f"    {detail}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--ploven", "--ptyrun", "--question", "--examples", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("ploven", "ptyrun", "question", "examples", "work"):  # visits run elsewhere
        setattr(args, name, os.path.abspath(getattr(args, name)))
    began = time.monotonic()
    print(machine(), flush=True)

    with open(os.path.join(args.examples, "USER.LST"), "rb") as f:
        user_lst = f.read()
    with open(os.path.join(args.examples, "dropfile.txt"), "rb") as f:
        drop = f.read()
    with open(os.path.join(args.examples, "PLOVEN.ANS"), "rb") as f:
        sample_art = f.read()
    art = make_template(MIB, seed=14)

    ratio, target, detail = startup(args)
    show("start-up", f"{ratio:.3f}", target, detail)
    wait_figures = key_wait(args)
    for figure in wait_figures:
        show(*figure)
    ratio, target, detail = template(args, art, user_lst, drop)
    show("template", f"{ratio:.3f}", target, detail)
    ratio, target, detail = record_lookup(args, make_record_hosts(args, sample_art, user_lst,
                                                                  drop))
    show("record lookup", f"{ratio:.3f}", target, detail)
    for figure in memory(args, art, user_lst, drop):
        show(*figure)
    value, target, detail = load(args)
    show("load", f"{value:.3f}", target, detail)
    print(f"done in {time.monotonic() - began:.0f} s")


if __name__ == "__main__":
    main()
