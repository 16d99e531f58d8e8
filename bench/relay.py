#!/usr/bin/env python3
"""The relay's figures: `ploven-sysop try` against the door run directly (bench/README.md).

Called by bench/run with the built programs:

    relay.py --ploven PATH --sysop PATH --examples DIR

Each figure prints as `name: value (target)` with an indented line of what it was made of. The
visits run alternately, the door alone and through the console, each under its own 80x24 pty
(scripts/ptyvisit.py).
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import ptyvisit  # noqa: E402  (the one pty driver of the repository)
import visit_bytes  # noqa: E402  (the visit's bytes, scripts/visit-bytes)

VISIT = visit_bytes.load()

# What marks each step in the door's own bytes, and in the console's drawing of its screen (the
# door's bytes never reach the sysop's terminal: the console draws the cells that changed).
DOOR_MARKS = {
    "question": b"Stats? ",
    "prompt": VISIT["red_prompt"],  # each pass of the key wait begins with it
}
DRAWN_MARKS = {
    "question": b"Stats?",
    "prompt": VISIT["prompt"],  # the red repaint: its changed cells in one run
}
FRAME = b"\x1b[1D"  # each of the door's spinner frames ends with it
SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]|\x1b.")
PASSES = 2
PAIRS = 5
WARM_UP = 1
BOUND = 30.0
PASS_SECONDS = 11 * 7 * 0.018  # a pass of the door's prompt
PEER_ROUNDS = 5  # each round: the console and every installed peer, in turn
PEER_SETTLE = 0.3  # seconds after the first prompt before the window starts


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
    """One visit on a pty through ptyvisit; every read is stamped with the time it came."""

    def __init__(self, argv, cwd):
        self.line = ptyvisit.Visit(argv, cwd=cwd, bound=BOUND, keep=True)
        self.proc_pid = self.line.pid
        self.reads = []  # (time in seconds, offset of the read's end in the output)

    @property
    def output(self):
        return bytes(self.line.output)

    def wait_for(self, text, count=1, after=0):
        """Reads until `text` has come `count` times from `after` on; where the last begins."""
        while self.line.output.count(text, after) < count:
            data = self.line.read(0.5)
            if data is None:
                if time.monotonic() > self.line.deadline:
                    self.line.kill()
                    sys.exit(f"relay: {text!r} did not come within {BOUND:g} s")
                continue
            if not data:
                sys.exit(f"relay: the program ended before {text!r}")
            self.reads.append((self.line.last_read_ns / 1e9, len(self.line.output)))
        at = self.line.output.find(text, after)
        for _ in range(count - 1):
            at = self.line.output.find(text, at + 1)
        return at

    def send(self, data):
        self.line.send(data)

    def finish(self):
        self.line.send(b" ")
        if self.line.finish() != 0:
            sys.exit("relay: a visit did not end with status 0")


def cpu_ns(pid):
    try:
        return int(ptyvisit.cpu_seconds(pid) * 1e9)
    except OSError:
        return 0


def is_frame(read, relayed):
    """A spinner frame: the door's ends in its cursor move; the console's draws a cell."""
    if not relayed:
        return FRAME in read
    return any(b >= 0x20 for b in SEQUENCE.sub(b"", read))


def measure(argv, cwd, relayed):
    """A visit's key time (y to the first output after it), pacing (first prompt to prompt
    PASSES + 1), frame gaps, and processor time of the door and of the console over those
    passes."""
    marks = DRAWN_MARKS if relayed else DOOR_MARKS
    v = Visit(argv, cwd)
    door = door_of(v.proc_pid) if relayed else v.proc_pid
    v.wait_for(marks["question"])
    answered_from = len(v.line.output)
    sent = time.monotonic_ns() / 1e9
    v.send(b"y")
    first = v.wait_for(marks["prompt"], 1, answered_from)
    key_s = next(t for t, end in v.reads if end > answered_from) - sent
    start_t = next(t for t, end in v.reads if end > first)
    cpu_door, cpu_relay = cpu_ns(door), cpu_ns(v.proc_pid) if relayed else 0
    last = v.wait_for(marks["prompt"], PASSES + 1, answered_from)
    end_t = next(t for t, end in v.reads if end > last)
    cpu_door, cpu_relay = cpu_ns(door) - cpu_door, (cpu_ns(v.proc_pid) - cpu_relay) * relayed
    out = v.output
    frames = [t for (t, end), (_, begin) in zip(v.reads[1:], v.reads)
              if start_t <= t <= end_t and is_frame(out[begin:end], relayed)]
    gaps = [b - a for a, b in zip(frames, frames[1:])]
    v.finish()
    return {"key": key_s, "pacing": end_t - start_t, "gaps": gaps, "door_cpu": cpu_door,
            "relay_cpu": cpu_relay}


# ---- the console beside the programs a sysop would relay a door with instead ----------------


def peer_commands(work, door_argv, round_number):
    """The relays of the peer figures, by name: each runs the same door under its own 80x24 pty
    and draws its screen on the visit's pty, with a server of its own for this round. None for
    one that is not installed."""
    name = f"ploven-bench-{os.getpid()}-{round_number}"
    screen, tmux = shutil.which("screen"), shutil.which("tmux")
    return {
        "GNU screen": screen and [screen, "-q", "-c", os.devnull, "-S", name] + door_argv,
        "tmux": tmux and [tmux, "-S", os.path.join(work, name), "-f", os.devnull,
                          "new-session"] + door_argv,
    }


def exe_of(pid):
    try:
        return os.path.realpath(f"/proc/{pid}/exe")
    except OSError:
        return None


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def doors_running(door):
    """The processes running the door's executable now."""
    return {int(p) for p in os.listdir("/proc") if p.isdigit() and exe_of(p) == door}


def door_started(door, before):
    """The door a relay started: the one process of the door's executable that was not there
    before the visit began."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        new = doors_running(door) - before
        if new:
            return min(new)
        time.sleep(0.005)
    sys.exit("relay: the relay started no door")


def relay_cost(argv, cwd, door):
    """A visit through one relay, from the first drawn prompt on: the processor time of the
    relay's processes (the one on the visit's pty, and the server that runs the door when that
    is another) over the door's, in a window of PASSES passes (schedstat)."""
    before = doors_running(door)
    v = Visit(argv, cwd)
    door_pid = door_started(door, before)
    server = parent_of(door_pid)
    relays = {v.proc_pid, server}
    v.wait_for(DRAWN_MARKS["question"])
    answered_from = len(v.line.output)
    v.send(b"y")
    v.wait_for(DRAWN_MARKS["prompt"], 1, answered_from)
    ptyvisit.drain([v.line], time.monotonic() + PEER_SETTLE)
    door_cpu, relay_cpu = cpu_ns(door_pid), sum(cpu_ns(p) for p in relays)
    ptyvisit.drain([v.line], time.monotonic() + PASSES * PASS_SECONDS)
    door_cpu, relay_cpu = cpu_ns(door_pid) - door_cpu, sum(cpu_ns(p) for p in relays) - relay_cpu
    v.line.send(b" ")
    v.line.finish()
    if server != v.proc_pid:  # a server left behind, which this visit started
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and exe_of(server) is not None:
            time.sleep(0.01)
        if exe_of(server) is not None:
            os.kill(server, signal.SIGKILL)
    return relay_cpu / max(door_cpu, 1), relay_cpu, door_cpu


def peers(args, relay_argv):
    """The console's waiting cost beside GNU screen's and tmux's relaying the same visit, in
    interleaved rounds: each round runs them all, in an order that turns from round to round."""
    door = os.path.realpath(args.ploven)
    direct_argv = [door, "dropfile.txt"]
    with tempfile.TemporaryDirectory(prefix="ploven-relay-") as work:
        os.chmod(work, 0o700)
        os.environ["SCREENDIR"] = work  # GNU screen's sockets: a private directory of its own
        names = ["ploven-sysop"] + list(peer_commands(work, direct_argv, 0))
        installed = [n for n in names
                     if n == "ploven-sysop" or peer_commands(work, direct_argv, 0)[n]]
        runs = {n: [] for n in installed}
        for n in range(PEER_ROUNDS):
            commands = peer_commands(work, direct_argv, n)
            commands["ploven-sysop"] = relay_argv
            turn = installed[n % len(installed):] + installed[:n % len(installed)]
            for name in turn:
                runs[name].append(relay_cost(commands[name], args.examples, door))

    def spread(values):
        return f"[{min(values):.2f}-{max(values):.2f}]"

    for name in names:
        if name not in runs:
            print(f"relay waiting cost, {name}: not installed")
            continue
        costs = [r[0] for r in runs[name]]
        relay_cpu = statistics.median(r[1] for r in runs[name])
        door_cpu = statistics.median(r[2] for r in runs[name])
        target = "below every peer" if name == "ploven-sysop" else "printed only"
        label = "ploven-sysop beside its peers" if name == "ploven-sysop" else name
        print(f"relay waiting cost, {label}: {relay_cpu / max(door_cpu, 1):.2f} {spread(costs)} "
              f"({target})")
        print(f"  processor time of the relay over its door's in {PASSES * PASS_SECONDS:.2f} s of "
              f"the key wait, median of {PEER_ROUNDS} interleaved rounds: relay "
              f"{relay_cpu / 1e6:.2f} ms, door {door_cpu / 1e6:.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ploven", required=True)
    parser.add_argument("--sysop", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    os.environ["LC_ALL"] = "C.UTF-8"  # the console draws for a UTF-8 terminal
    if os.environ.get("TERM", "dumb") == "dumb":
        os.environ["TERM"] = "xterm-256color"  # what every relay draws for, the peers too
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

    def spread(values, digits):
        """The lowest and highest of the runs, beside the median."""
        return f"[{min(values):.{digits}f}-{max(values):.{digits}f}]"

    pacing = med(relayed, "pacing") / med(direct, "pacing")
    pacings = [r["pacing"] / d["pacing"] for r, d in zip(relayed, direct)]
    print(f"relay pacing: {pacing:.4f} {spread(pacings, 4)} (at most 1.01)")
    gaps_d = [g for r in direct for g in r["gaps"]]
    gaps_r = [g for r in relayed for g in r["gaps"]]
    print(f"  {PASSES} passes from the first red prompt: relayed {med(relayed, 'pacing') * 1e3:.1f} ms, "
          f"direct {med(direct, 'pacing') * 1e3:.1f} ms; spinner frames {len(gaps_r) // PAIRS + 1} "
          f"vs {len(gaps_d) // PAIRS + 1} a visit, median gap {statistics.median(gaps_r) * 1e3:.2f} "
          f"vs {statistics.median(gaps_d) * 1e3:.2f} ms, widest {max(gaps_r) * 1e3:.2f} vs "
          f"{max(gaps_d) * 1e3:.2f} ms")
    relay_cpu, door_cpu = med(relayed, "relay_cpu"), med(relayed, "door_cpu")
    costs = [r["relay_cpu"] / max(r["door_cpu"], 1) for r in relayed]
    print(f"relay waiting cost: {relay_cpu / max(door_cpu, 1):.2f} {spread(costs, 2)} "
          f"(at most 1.0)")
    print(f"  processor time over the {PASSES} passes: console {relay_cpu / 1e6:.2f} ms, its door "
          f"{door_cpu / 1e6:.2f} ms (the door alone {med(direct, 'door_cpu') / 1e6:.2f} ms)")
    added = (med(relayed, "key") - med(direct, "key")) * 1e3
    keys = [(r["key"] - d["key"]) * 1e3 for r, d in zip(relayed, direct)]
    print(f"relay key time: {added:.3f} {spread(keys, 3)} ms (at most 1)")
    print(f"  y to the first output after it: relayed {med(relayed, 'key') * 1e3:.3f} ms, direct "
          f"{med(direct, 'key') * 1e3:.3f} ms; the figure is the difference, a key in and the "
          f"answer out")
    peers(args, relay_argv)


if __name__ == "__main__":
    main()
