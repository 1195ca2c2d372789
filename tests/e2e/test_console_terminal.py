"""The console on a terminal named by SYSOP_CONSOLE that misbehaves: one that stops reading, and one
that another node already has. The caller must never notice."""

import os
import pty
import termios
import time
import unittest

from door_harness import Visit


def visit_to_the_end(caller, visit):
    caller.wait_for("What is your complaint")
    caller.send("A")
    caller.wait_for("Press \\(ENTER\\)")
    caller.send("\r")
    return visit.wait_exit()


class ConsoleTerminal(unittest.TestCase):
    def setUp(self):
        self.master, self.slave = pty.openpty()
        termios.tcsetwinsize(self.slave, (25, 80))
        os.set_blocking(self.master, False)
        self.name = os.ttyname(self.slave)
        self.found = termios.tcgetattr(self.slave)
        self.visits = []

    def tearDown(self):
        for v in self.visits:
            v.close()
        os.close(self.master)
        os.close(self.slave)

    def visit(self, **env):
        v = Visit(None, sample="e2e/door-sys-crlf")
        self.visits.append(v)
        return v, v.start_on_pty(env=dict({"SYSOP_CONSOLE": self.name, "SYSOP_TERM": "xterm-256color"}, **env))

    def test_console_that_stops_reading_never_holds_the_caller(self):
        # A terminal program that was stopped: nothing reads the console, its output is held.
        termios.tcflow(self.slave, termios.TCOOFF)
        visit, caller = self.visit()
        self.assertEqual(visit_to_the_end(caller, visit), 0)
        self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))

    def test_console_of_another_node_is_refused_and_left_as_found(self):
        first, first_caller = self.visit()
        first_caller.wait_for("What is your complaint")
        shown = b""
        deadline = time.time() + 20
        while b"HOME=Help" not in shown and time.time() < deadline:
            try:
                shown += os.read(self.master, 65536)
            except BlockingIOError:
                pass
        self.assertIn(b"HOME=Help", shown)
        second, second_caller = self.visit()
        self.assertEqual(visit_to_the_end(second_caller, second), 0)
        log = second.read("TESSRA.ERR").decode()
        self.assertRegex(log, r"^Tessera: sysop console SYSOP_CONSOLE %s: in use by another node's console ON "
                              r"\d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n$" % self.name)
        self.assertEqual(visit_to_the_end(first_caller, first), 0)
        self.assertFalse(os.path.exists(first.path("TESSRA.ERR")))
        self.assertEqual(termios.tcgetattr(self.slave), self.found)


if __name__ == "__main__":
    unittest.main()
