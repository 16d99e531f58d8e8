#!/usr/bin/env python3
"""The relay's figures: `ploven-sysop try` against the door run directly (bench/README.md).

Called by bench/run with the built programs:

    relay.py --ploven PATH --sysop PATH --examples DIR

Each figure prints as `name: value (target)` with an indented line of what it was made of. The
visits run alternately, the door alone and through the console, each under its own 80x24 pty.
"""

import argparse
import fcntl
import os
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

QUESTION_END = b": "  # both the door's question and the relayed one end so
PROMPT = b"\x1b[0m\x1b[31mpress a key"  # each pass of the key wait begins with it
CLEAR = b"\x1b[2J"  # the door's answer to "y"
FRAME = b"\x1b[1D"  # each spinner frame ends with it
PASSES = 2
PAIRS = 5
WARM_UP = 1
BOUND = 30.0


def cpu_ns(pid):
    """Processor time of a process so far (nanoseconds, from /proc/PID/schedstat)."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0


def door_of(pid):
    """The door the console started: its one child."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
        except OSError:
            children = []
        if children:
            return int(children[0])
        time.sleep(0.005)
    sys.exit("relay: the console started no door")


class Visit:
    """One visit under its own pty; every read is stamped with the time it came."""

    def __init__(self, argv, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        env = dict(os.environ, LC_ALL="C.UTF-8")
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, close_fds=True, env=env)
        os.close(slave)
        self.output = b""
        self.reads = []  # (time, offset of the read's end in output)
        self.deadline = time.monotonic() + BOUND

    def wait_for(self, text, count=1, after=0):
        while self.output.count(text, after) < count:
            left = self.deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                sys.exit(f"relay: {text!r} did not come within {BOUND:g} s")
            if select.select([self.master], [], [], left)[0]:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if not data:
                    sys.exit(f"relay: the program ended before {text!r}")
                self.output += data
                self.reads.append((time.monotonic(), len(self.output)))
        at = self.output.find(text, after)
        for _ in range(count - 1):
            at = self.output.find(text, at + 1)
        return at  # where the count-th one begins

    def finish(self):
        os.write(self.master, b" ")
        try:
            while select.select([self.master], [], [], 5)[0] and os.read(self.master, 65536):
                pass
        except OSError:
            pass
        self.proc.wait(timeout=10)
        os.close(self.master)


def measure(argv, cwd, relayed):
    """A visit's key time (y to the clear screen), pacing (first prompt to prompt PASSES + 1),
    frame gaps, and processor time of the door and of the console over those passes."""
    v = Visit(argv, cwd)
    door = door_of(v.proc.pid) if relayed else v.proc.pid
    v.wait_for(QUESTION_END)
    sent = time.monotonic()
    os.write(v.master, b"y")
    cleared = v.wait_for(CLEAR)
    key_s = next(t for t, end in v.reads if end > cleared) - sent
    first = v.wait_for(PROMPT, 1, cleared)
    start_t = next(t for t, end in v.reads if end > first)
    cpu_door, cpu_relay = cpu_ns(door), cpu_ns(v.proc.pid) if relayed else 0
    last = v.wait_for(PROMPT, PASSES + 1, cleared)
    end_t = next(t for t, end in v.reads if end > last)
    cpu_door, cpu_relay = cpu_ns(door) - cpu_door, (cpu_ns(v.proc.pid) - cpu_relay) * relayed
    frames = [t for (t, end), (_, begin) in zip(v.reads[1:], v.reads)
              if start_t <= t <= end_t and FRAME in v.output[begin:end]]
    gaps = [b - a for a, b in zip(frames, frames[1:])]
    v.finish()
    return {"key": key_s, "pacing": end_t - start_t, "gaps": gaps, "door_cpu": cpu_door,
            "relay_cpu": cpu_relay}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ploven", required=True)
    parser.add_argument("--sysop", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    direct_argv = [os.path.abspath(args.ploven), "dropfile.txt"]
    relay_argv = [os.path.abspath(args.sysop), "try", os.path.abspath(args.examples)]

    direct, relayed = [], []
    for n in range(WARM_UP + PAIRS):
        order = [(direct_argv, False, direct), (relay_argv, True, relayed)]
        for argv, is_relay, into in order if n % 2 == 0 else reversed(order):
            result = measure(argv, args.examples, is_relay)
            if n >= WARM_UP:
                into.append(result)

    def med(runs, key):
        return statistics.median(r[key] for r in runs)

    pacing = med(relayed, "pacing") / med(direct, "pacing")
    print(f"relay pacing: {pacing:.4f} (at most 1.01)")
    gaps_d = [g for r in direct for g in r["gaps"]]
    gaps_r = [g for r in relayed for g in r["gaps"]]
    print(f"  {PASSES} passes from the first red prompt: relayed {med(relayed, 'pacing') * 1e3:.1f} ms, "
          f"direct {med(direct, 'pacing') * 1e3:.1f} ms; spinner frames {len(gaps_r) // PAIRS + 1} "
          f"vs {len(gaps_d) // PAIRS + 1} a visit, median gap {statistics.median(gaps_r) * 1e3:.2f} "
          f"vs {statistics.median(gaps_d) * 1e3:.2f} ms, widest {max(gaps_r) * 1e3:.2f} vs "
          f"{max(gaps_d) * 1e3:.2f} ms")
    relay_cpu, door_cpu = med(relayed, "relay_cpu"), med(relayed, "door_cpu")
    print(f"relay waiting cost: {relay_cpu / max(door_cpu, 1):.2f} (at most 1.0)")
    print(f"  processor time over the {PASSES} passes: console {relay_cpu / 1e6:.2f} ms, its door "
          f"{door_cpu / 1e6:.2f} ms (the door alone {med(direct, 'door_cpu') / 1e6:.2f} ms)")
    added = (med(relayed, "key") - med(direct, "key")) * 1e3
    print(f"relay key time: {added:.3f} ms (at most 1)")
    print(f"  y to the clear screen: relayed {med(relayed, 'key') * 1e3:.3f} ms, direct "
          f"{med(direct, 'key') * 1e3:.3f} ms; the figure is the difference, a key in and the "
          f"answer out")


if __name__ == "__main__":
    main()
