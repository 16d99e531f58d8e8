"""Runs a program as a host runs a door, on a line of its own, and reads what it writes back.

The one pty driver in Python: of whole visits for the benchmark (bench/bench.py), docs/run-visit
and through it tests/install-test, tests/package-test, and of check for docs/make-check-picture.
(The tests' C++ one is tests/support/pty_session.*.) A line is one of:

  "pty"     a new pseudo-terminal, 80x24, left cooked as a host leaves it, and the program's
            controlling terminal (its session's); fds 0, 1 and 2 are its slave side
  "pipe"    keys in on one pipe (fd 0), output out on another (fds 1 and 2)
  "socket"  one end of a Unix stream socket pair as fds 0, 1 and 2

The time is stamped in the child right before execve, so that fork and this side's own work are
not in it; every time here is time.monotonic_ns().
"""

import errno
import fcntl
import mmap
import os
import select
import shutil
import signal
import socket
import struct
import termios
import time
import tty

LINES = ("pty", "pipe", "socket")
ROWS, COLUMNS = 24, 80
READ_SIZE = 1 << 20
TIMED_OUT = 124  # the status given to a program killed at its bound, as timeout(1) gives it


class Visit:
    """One run of `argv` in `cwd` on a new line. Everything it writes is kept in `output` when
    `keep` is set; `wait_for` follows the stream either way. `bound` is the deadline, in seconds
    from now, of every wait on this visit. `raw` makes a pty raw before the program starts (for
    a program that writes its line ends already translated, as cat of a translated file does).
    `cpus` pins the program to those processors, as taskset does."""

    def __init__(self, argv, cwd=None, line="pty", raw=False, bound=60.0, keep=False, cpus=None):
        if line not in LINES:
            raise ValueError(f"no line {line!r}; one of {', '.join(LINES)}")
        self.line = line
        self.deadline = time.monotonic() + bound
        self.output = bytearray() if keep else None
        self.pending = b""  # what wait_for and follow have read but not yet matched
        self.seen = []  # times of the reads that completed the texts `follow` looks for
        self.closed = False  # the program's side of the line is closed: no more output
        self.last_read_ns = None  # when the latest bytes came
        self.status = None
        self.rusage = None
        self.timed_out = False
        path = shutil.which(argv[0]) if os.sep not in argv[0] else argv[0]
        if path is None:
            raise FileNotFoundError(argv[0])
        child_fds, self.fd, self.key_fd = self._open_line(raw)
        self._stamp = mmap.mmap(-1, 8)
        self.pid = self._spawn(path, list(argv), cwd, child_fds, cpus)
        for fd in set(child_fds):
            os.close(fd)
        os.set_blocking(self.fd, False)

    def _open_line(self, raw):
        """The program's three descriptors, the one this side reads and the one keys go to."""
        if self.line == "pty":
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            if raw:
                tty.setraw(slave)
            return (slave, slave, slave), master, master
        if self.line == "pipe":
            keys_in, keys_out = os.pipe()
            screen_in, screen_out = os.pipe()
            return (keys_in, screen_out, screen_out), screen_in, keys_out
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket = ours  # keeps the descriptor alive: fd and key_fd are ours.fileno()
        fd = theirs.detach()
        return (fd, fd, fd), ours.fileno(), ours.fileno()

    def _spawn(self, path, argv, cwd, child_fds, cpus):
        pid = os.fork()
        if pid:
            return pid
        try:  # the child: only what a host does before exec, then the stamp
            os.setsid()
            if self.line == "pty":
                fcntl.ioctl(child_fds[0], termios.TIOCSCTTY, 0)
            moved = [os.dup(fd) for fd in child_fds]  # dup2 below must not close a source
            for target, fd in enumerate(moved):
                os.dup2(fd, target)
            os.closerange(3, os.sysconf("SC_OPEN_MAX"))
            for sig in (signal.SIGPIPE, signal.SIGXFSZ):  # ignored by Python, not by a host
                signal.signal(sig, signal.SIG_DFL)
            if cwd:
                os.chdir(cwd)
            if cpus:
                os.sched_setaffinity(0, cpus)
            struct.pack_into("q", self._stamp, 0, time.monotonic_ns())
            os.execv(path, argv)
        except BaseException:
            pass
        os._exit(127)

    @property
    def exec_ns(self):
        """When the child called execve (0 if it has not yet got there)."""
        return struct.unpack_from("q", self._stamp, 0)[0]

    # ---- output ----------------------------------------------------------------------------

    def read(self, timeout=0.0):
        """What the line has within `timeout` seconds: bytes, None if nothing came, b"" once
        the program's side is closed (EOF, or EIO on a pty whose slave side is all closed)."""
        if self.closed:
            return b""
        try:
            data = os.read(self.fd, READ_SIZE)
        except BlockingIOError:
            if timeout <= 0 or not _ready(self.fd, select.POLLIN, timeout):
                return None
            return self.read()
        except OSError as e:
            if e.errno not in (errno.EIO, errno.ECONNRESET):
                raise
            data = b""
        if not data:
            self.closed = True
            return data
        self.last_read_ns = time.monotonic_ns()
        if self.output is not None:
            self.output += data
        return data

    def _left(self):
        return self.deadline - time.monotonic()

    def wait_for(self, text, count=1):
        """Reads until `text` has come `count` times after what earlier waits matched; the time
        of the read that brought the last one, or None at the deadline or the line's end (then
        `closed` is set)."""
        found = 0
        while True:
            at = self.pending.find(text)
            if at >= 0:
                self.pending = self.pending[at + len(text):]
                found += 1
                if found == count:
                    return self.last_read_ns  # the rest of a read is all that is left over
                continue
            self.pending = self.pending[max(0, len(self.pending) - len(text) + 1):]
            while (data := self.read(min(max(self._left(), 0), 0.5))) is None:
                if self._left() <= 0:
                    return None
            if not data:
                return None
            self.pending += data

    def send(self, data):
        """Writes keys to the program; what it can no longer read is dropped."""
        while data:
            try:
                data = data[os.write(self.key_fd, data):]
            except BlockingIOError:
                if not _ready(self.key_fd, select.POLLOUT, max(self._left(), 0.01)) and \
                        self._left() <= 0:
                    return  # the program stopped reading
            except OSError:  # the program is gone
                return

    # ---- the end ---------------------------------------------------------------------------

    def reap(self, block=True):
        """The program's exit, once: its status (128 + N for signal N) and rusage."""
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, 0 if block else os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.status = 128 - self.status if self.status < 0 else self.status
                self.rusage = usage
        return self.status

    def finish(self):
        """Reads the rest until the program's side closes and waits for its exit; past the
        deadline it is killed and the status is TIMED_OUT."""
        while not self.closed and self._left() > 0:
            self.read(min(self._left(), 0.5))
        if not self.closed:
            return self.kill()
        while self.reap(block=False) is None:
            if self._left() <= 0:
                return self.kill()
            time.sleep(0.001)
        self.close()
        return self.status

    def kill(self):
        """Ends the program (only this visit's own process) if it still runs, and closes this
        side; TIMED_OUT if it had to be killed."""
        if self.reap(block=False) is None:
            os.kill(self.pid, signal.SIGKILL)
            self.reap()
            self.timed_out = True
        self.close()
        return TIMED_OUT if self.timed_out else self.status

    def close(self):
        if self.fd >= 0:
            if self.line == "socket":
                self._socket.close()
            else:
                os.close(self.fd)
                if self.key_fd != self.fd:
                    os.close(self.key_fd)
            self.fd = self.key_fd = -1
        self.closed = True

    # ---- the kernel's accounts -------------------------------------------------------------

    def cpu_seconds(self):
        return cpu_seconds(self.pid)

    def hwm_kb(self):
        """The peak resident size so far (VmHWM), or -1."""
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for row in f:
                    if row.startswith("VmHWM:"):
                        return int(row.split()[1])
        except OSError:
            pass
        return -1


def _ready(fd, event, seconds):
    """Whether `fd` is ready for `event` within `seconds` (poll, for descriptors of any number)."""
    poller = select.poll()
    poller.register(fd, event)
    return bool(poller.poll(seconds * 1000))


def cpu_source():
    return "schedstat" if os.path.exists("/proc/self/schedstat") else "stat"


def cpu_seconds(pid):
    """User + system time of a live process or thread: the scheduler's nanosecond count where
    the kernel keeps it, else the utime + stime clock ticks of /proc/PID/stat."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# ---- many visits at once ---------------------------------------------------------------------


def follow(visits, text, count, deadline, reached=None):
    """Reads every visit's line until `text` has come `count` times on each, or the monotonic
    `deadline`; the time of each read that completed it goes on the visit's `seen`. `reached`,
    if given, is called with a visit as soon as it has its count. Returns the visits that did
    not get there (their line closed, or the deadline came)."""
    poller = select.epoll()
    waiting = {}
    for visit in visits:
        if len(visit.seen) >= count:
            continue
        waiting[visit.fd] = visit
        poller.register(visit.fd, select.EPOLLIN)
    try:
        while waiting and (left := deadline - time.monotonic()) > 0:
            for fd, _ in poller.poll(min(left, 0.5)):
                visit = waiting.get(fd)
                if visit is None:
                    continue
                data = visit.read()
                if data is None:
                    continue
                window = visit.pending + data
                visit.seen += [visit.last_read_ns] * window.count(text)
                visit.pending = window[max(0, len(window) - len(text) + 1):]
                if len(visit.seen) >= count or not data:
                    poller.unregister(fd)
                    del waiting[fd]
                    if data and reached:
                        reached(visit)
    finally:
        poller.close()
    return list(waiting.values()) + [v for v in visits if v.closed and len(v.seen) < count]


def drain(visits, deadline):
    """Reads every line, without looking at what comes, until each has closed or the monotonic
    `deadline` comes, so that no program waits on a full line. Returns those still open."""
    poller = select.epoll()
    open_ = {v.fd: v for v in visits if not v.closed}
    for fd in open_:
        poller.register(fd, select.EPOLLIN)
    try:
        while open_ and (left := deadline - time.monotonic()) > 0:
            for fd, _ in poller.poll(min(left, 0.5)):
                visit = open_.get(fd)
                if visit is not None and visit.read() == b"":
                    poller.unregister(fd)
                    del open_[fd]
    finally:
        poller.close()
    return list(open_.values())


def finish_all(visits, key=b"x", bound=10.0):
    """Gives every visit a key, reads their lines until they close and waits for them; what is
    still running at the bound is killed. Returns the statuses."""
    for visit in visits:
        if not visit.closed:
            visit.send(key)
    for visit in drain(visits, time.monotonic() + bound):
        visit.kill()
    return [visit.finish() if visit.fd >= 0 else visit.status for visit in visits]
