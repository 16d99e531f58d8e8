#!/usr/bin/env python3
"""The visit driver's own logic: each kind of line, texts split across reads, its deadline and
its kill, and the exit status it reports."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import ptyvisit  # noqa: E402

SH = "/bin/sh"


def run(script, line="pty", bound=10.0, keep=True):
    return ptyvisit.Visit([SH, "-c", script], line=line, bound=bound, keep=keep)


class Lines(unittest.TestCase):
    def test_each_line_carries_keys_and_output(self):
        # Only a pty is a terminal, and it is the program's controlling one (/dev/tty opens).
        script = ('printf "ask:"; k=$(head -c 1); printf "got %s;" "$k"; '
                  '[ -t 0 ] && exec 3</dev/tty && printf "terminal"; exit 3')
        for line, terminal in (("pty", True), ("pipe", False), ("socket", False)):
            with self.subTest(line=line):
                v = run(script, line)
                self.assertIsNotNone(v.wait_for(b"ask:"))
                self.assertGreater(v.exec_ns, 0)
                self.assertLessEqual(v.exec_ns, v.last_read_ns)
                v.send(b"x\n")
                self.assertEqual(v.finish(), 3)
                self.assertIn(b"got x;", v.output)
                self.assertEqual(b"terminal" in v.output, terminal)

    def test_texts_split_across_reads_are_found_and_counted_once(self):
        script = "for n in 1 2 3; do printf 'ti'; sleep 0.05; printf 'ck '; sleep 0.05; done"
        v = run(script, keep=False)
        self.assertIsNotNone(v.wait_for(b"tick", 2))
        self.assertIsNotNone(v.wait_for(b"tick"))
        self.assertIsNone(v.wait_for(b"tick"))  # only three came
        self.assertTrue(v.closed)
        self.assertEqual(v.finish(), 0)

        many = [run(script, keep=False) for _ in range(3)]
        self.assertEqual(ptyvisit.follow(many, b"tick", 3, time.monotonic() + 10), [])
        self.assertTrue(all(len(v.seen) == 3 for v in many))
        self.assertEqual(ptyvisit.finish_all(many), [0, 0, 0])


class Endings(unittest.TestCase):
    def test_the_deadline_ends_waits_and_the_program(self):
        v = run("printf start; exec sleep 30", bound=0.5)
        began = time.monotonic()
        self.assertIsNone(v.wait_for(b"never"))
        self.assertFalse(v.closed)
        self.assertEqual(v.finish(), ptyvisit.TIMED_OUT)
        self.assertLess(time.monotonic() - began, 3)
        self.assertTrue(v.timed_out)
        self.assertEqual(v.status, 128 + 9)  # killed, and reaped

    def test_statuses_are_the_programs(self):
        for script, status in (("exit 0", 0), ("exit 7", 7), ("kill -TERM $$", 128 + 15)):
            with self.subTest(script=script):
                self.assertEqual(run(script).finish(), status)

    def test_keys_to_a_program_that_is_gone_are_dropped(self):
        for line in ptyvisit.LINES:
            with self.subTest(line=line):
                v = run("exec 0<&-; exit 0", line)
                while v.read(1.0) != b"":
                    pass
                v.send(b"x" * 100000)  # EPIPE, or a line that is gone: no exception
                self.assertEqual(v.finish(), 0)


if __name__ == "__main__":
    unittest.main()
