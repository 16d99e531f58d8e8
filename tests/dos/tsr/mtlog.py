"""What the DOS tests share: a headless DOSBox run of a batch file, and the reading of MTSTUB's
dump (its calls, each stamped with the interval timer) into events on one time line."""

import os
import signal
import struct
import subprocess
import tempfile
import time
from dataclasses import dataclass

PIT_HZ = 1193182
HEADER = struct.Struct("<4sHHHH BBBBBBHH16s BBBBH")
ENTRY = struct.Struct("<BBHHBBI")

INT21, INT2F, INT15 = 0x21, 0x2F, 0x15


@dataclass
class Event:
    src: int    # the interrupt: 0x21, 0x2F or 0x15
    ax: int     # AX at the call
    extra: int  # the key a read returned, the status of an end, 1 for a scripted "no key"
    t: float    # seconds on the timer's line

    def is_(self, src, ax=None, ah=None):
        return (self.src == src and (ax is None or self.ax == ax)
                and (ah is None or self.ax >> 8 == ah))


@dataclass
class Dump:
    events: list
    lost: int
    exit_status: int  # None when no program ended through INT 21h 4Ch


def stamp_seconds(status, count, irq_pending, ticks):
    """Channel 0 runs in mode 3: its count falls by 2 per clock from 65536 to 0 twice per BIOS
    tick, with OUT high in the first half. A tick whose interrupt is still pending is counted."""
    first_half = bool(status & 0x80)
    if irq_pending and first_half:
        ticks += 1
    fallen = 65536 - (count or 65536)
    clocks = ticks * 65536 + (0 if first_half else 32768) + fallen // 2
    return clocks / PIT_HZ


def read_dump(path):
    data = open(path, "rb").read()
    fields = HEADER.unpack_from(data)
    magic, entry_size, _capacity, count, lost = fields[:5]
    exit_seen, exit_status = fields[15], fields[16]
    if magic != b"MTST" or entry_size != ENTRY.size:
        raise ValueError(f"{path}: not an MTSTUB dump")
    events = []
    for i in range(count):
        src, status, ax, pit, irq, extra, ticks = ENTRY.unpack_from(
            data, HEADER.size + i * ENTRY.size)
        events.append(Event(src, ax, extra, stamp_seconds(status, pit, irq, ticks)))
    return Dump(events, lost, exit_status if exit_seen else None)


DOSBOX_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dosbox-run")


def start_dosbox(directory, batch, bound, serial_port=None):
    """Starts DOSBox on DIRECTORY as drive C:, running BATCH, ended after BOUND seconds;
    returns the process."""
    serial = [] if serial_port is None else [
        "--serial", f"serial1=nullmodem port:{serial_port} transparent:1"]
    return subprocess.Popen([DOSBOX_RUN, "--timeout", str(int(bound)), *serial, directory,
                             f"call {batch}"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, start_new_session=True)


def finish_dosbox(process, bound):
    """Waits up to BOUND seconds (and DOSBox's own bound) for DOSBox to end; True if it ended
    within both."""
    try:
        return process.wait(timeout=bound) == 0
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return False


def run_dosbox(directory, batch, bound):
    """Runs BATCH to its end; returns (ended in time, seconds taken)."""
    began = time.monotonic()
    ended = finish_dosbox(start_dosbox(directory, batch, bound), bound + 10)
    return ended, time.monotonic() - began


def scratch_dir():
    return tempfile.mkdtemp(prefix="ploven-dos-")
