#!/usr/bin/env python3
"""A whole visit as a DOS host runs it: DOSBox's COM1 as a nullmodem on a TCP port of 127.0.0.1,
HOST.COM running the door on that line under MTSTUB.COM as Windows, and this script as the
caller. The question arrives; y brings the screen; the prompt moves frame by frame; a key in
the second pass ends the visit when that pass is done; the host sees status 0.
  visit.py DOOR HOST MTSTUB"""

import os
import re
import shutil
import socket
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tsr"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "scripts"))
from mtlog import INT2F, finish_dosbox, read_dump, scratch_dir, start_dosbox  # noqa: E402
import visit_bytes  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
SAMPLES = ["dropfile.txt", "USER.LST", "PLOVEN.ANS"]

# What the caller sees, as the door sends it (scripts/visit-bytes).
VISIT = visit_bytes.load()
QUESTION = VISIT["question"].split(b"\x03")[1][1:]  # its text up to the first colour code
CLEAR = b"\x1b[2J"
RED_PROMPT = VISIT["red_prompt"]
SPINNER_FRAME = re.compile(rb"[|/-]\x1b\[1D")
STATUS = re.compile(rb"HOST: status (\d+)\r\n")
PROMPT_LENGTH = len(VISIT["prompt"])
FRAMES_PER_PASS = 5 * PROMPT_LENGTH
FRAME_S = VISIT["frame_ms"] / 1000
CHARACTER_S = VISIT["waits_per_character"] * FRAME_S
KEY_AFTER_FRAMES = 5 * 5  # the key goes in five characters into the second pass
TOLERANCE = 0.05        # of the emulated time that MTSTUB's stamps give
CALLER_TOLERANCE = 0.15  # of the caller's clock, which also holds the emulator's scheduling
CONNECT_S, STEP_S, BOUND_S = 15, 10, 60


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Line:
    """The caller's end: every byte with the time it came."""

    def __init__(self, port):
        deadline = time.monotonic() + CONNECT_S
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.data = bytearray()
        self.times = []

    def send(self, b):
        self.sock.sendall(b)
        return time.monotonic()

    def wait_for(self, pattern, bound=STEP_S, start=0, count=1):
        """Reads until PATTERN (bytes or a compiled regex) occurs COUNT times from START;
        returns the matches, or None when the bound passes or the line closes."""
        deadline = time.monotonic() + bound
        while True:
            found = list(re.finditer(re.escape(pattern) if isinstance(pattern, bytes)
                                     else pattern, self.data[start:]))
            if len(found) >= count:
                return [(m.start() + start, m) for m in found[:count]]
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(min(left, 0.5))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                return None
            now = time.monotonic()
            self.data += chunk
            self.times += [now] * len(chunk)


def check_visit(line, failures, figures):
    line.send(b"\r")  # the host starts the door on the caller's first byte
    if not line.wait_for(QUESTION, CONNECT_S):
        failures.append("the question did not arrive")
        return None
    yes_at = len(line.data)
    line.send(b"y")
    prompts = line.wait_for(RED_PROMPT, STEP_S, yes_at, 2)
    if not prompts or line.data.find(CLEAR, yes_at) < 0:
        failures.append("y did not bring the screen and two passes of the prompt")
        return None
    (first, _), (second, _) = prompts
    frames = [line.times[i] for i, _ in
              (line.wait_for(SPINNER_FRAME, 1, first, FRAMES_PER_PASS) or [])
              if i < second]
    if len(frames) != FRAMES_PER_PASS:
        failures.append(f"{len(frames)} spinner frames in the first pass, expected "
                        f"{FRAMES_PER_PASS}")
        return None
    # The first pass as the caller saw it: each frame in a read of its own, 18 ms apart, and
    # from the first frame to the last ten characters and four frames.
    steps = [b - a for a, b in zip(frames, frames[1:])]
    span = frames[-1] - frames[0]
    want_span = (PROMPT_LENGTH - 1) * CHARACTER_S + 4 * FRAME_S
    figures["first pass frames s"] = round(span, 3)
    figures["frame step ms median"] = round(statistics.median(steps) * 1000, 1)
    figures["frames arriving together"] = sum(1 for s in steps if s < 0.002)
    if abs(span - want_span) > CALLER_TOLERANCE * want_span:
        failures.append(f"the first pass's frames spanned {span:.3f} s, expected "
                        f"{want_span:.3f} s within {CALLER_TOLERANCE:.0%}")
    if figures["frames arriving together"] > FRAMES_PER_PASS // 10:
        failures.append("the frames did not arrive one by one")
    if not line.wait_for(SPINNER_FRAME, STEP_S, second, KEY_AFTER_FRAMES):
        failures.append("the second pass stopped")
        return None
    line.send(b"k")
    status = line.wait_for(STATUS, STEP_S + CHARACTER_S * PROMPT_LENGTH, second)
    if not status:
        failures.append("the host did not report the door's status")
        return None
    end = status[0][0]
    line.send(b".")  # the host ends once it knows the caller has read its status
    rest = bytes(line.data[second:end])
    seen = len(SPINNER_FRAME.findall(rest))
    figures["passes"] = 2 + rest.count(RED_PROMPT) - 1
    if rest.count(RED_PROMPT) != 1 or seen != FRAMES_PER_PASS:
        failures.append(f"after the key: {rest.count(RED_PROMPT) - 1} more passes and "
                        f"{seen} frames in the second, expected the second pass to finish")
    if not rest.rstrip(b"\r\n").endswith(CLEAR):
        failures.append("the screen was not cleared at the end")
    code = int(status[0][1].group(1))
    figures["status"] = code
    if code != 0:
        failures.append(f"the host saw status {code}, expected 0")
    return figures["passes"]


def check_releases(dump, passes, failures, figures):
    """Under Windows every question key and every character of the prompt is one INT 2Fh
    1680h release; here one key answers the question."""
    releases = [e.t for e in dump.events if e.is_(INT2F, 0x1680)]
    figures["releases"] = len(releases)
    if len(releases) != 1 + PROMPT_LENGTH * passes:
        failures.append(f"{len(releases)} releases, expected 1 + {PROMPT_LENGTH} x {passes}")
        return
    for p in range(passes):
        part = releases[1 + p * PROMPT_LENGTH:1 + (p + 1) * PROMPT_LENGTH]
        steps = [b - a for a, b in zip(part, part[1:])]
        bad = [round(s * 1000, 1) for s in steps if abs(s - CHARACTER_S) > TOLERANCE * CHARACTER_S]
        if bad:
            failures.append(f"releases {bad} ms apart in pass {p + 1}, expected 126 ms")
        figures.setdefault("release step ms", []).extend(round(s * 1000, 2) for s in steps)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    if not shutil.which("dosbox"):
        print("dosbox is not installed", file=sys.stderr)
        return 77
    work = scratch_dir()
    for path, name in zip(argv[1:], ["PLOVEN.COM", "HOST.COM", "MTSTUB.COM"]):
        shutil.copy(path, os.path.join(work, name))
    for name in SAMPLES:
        shutil.copy(os.path.join(SOURCE, "examples", name), os.path.join(work, name.upper()))
    with open(os.path.join(work, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("@echo off\nMTSTUB VER=5 WIN=0A03\nHOST PLOVEN.COM DROPFILE.TXT\n"
                "MTSTUB DUMP=LOG.BIN\n")
    port = free_port()
    began = time.monotonic()
    dosbox = start_dosbox(work, "RUN.BAT", BOUND_S, port)
    failures, figures = [], {}
    try:
        passes = check_visit(Line(port), failures, figures)
    except OSError as e:
        failures.append(f"the line: {e}")
        passes = None
    ended = finish_dosbox(dosbox, BOUND_S + 10 - (time.monotonic() - began))
    figures["DOSBox s"] = round(time.monotonic() - began, 1)
    if not ended:
        failures.append("DOSBox did not end")
    log = os.path.join(work, "LOG.BIN")
    if passes and os.path.exists(log):
        check_releases(read_dump(log), passes, failures, figures)
    elif passes:
        failures.append("MTSTUB wrote no log")
    shown = {k: (f"{min(v)}..{max(v)} (n={len(v)})" if isinstance(v, list) else v)
             for k, v in figures.items()}
    print(f"{'FAIL' if failures else 'ok'}: {shown}")
    for f in failures:
        print(f"  {f}")
    if failures:
        print(f"kept {work}")
    else:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
