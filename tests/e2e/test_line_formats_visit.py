"""One caller's visit per line-format host (CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS,
TRIBBS.SYS) with the caller on a pseudo-terminal, comparing the drop file before and after."""

import os
import pty
import subprocess
import time
import unittest

from door_harness import HRRMPH, Caller, Visit, door_sys_lines

PASSWORD = b"hunter2-demo"


def start_on_port(visit, port):
    """The caller on a tty device named by COMn, for hosts whose port is not COM1."""
    master, slave = pty.openpty()
    env = dict(os.environ)
    env.pop("SYSOP_CONSOLE", None)
    env["COM%d" % port] = os.ttyname(slave)
    devnull = open(os.devnull, "r+b")
    visit._keep += [devnull, slave]
    visit.proc = subprocess.Popen([HRRMPH, "door.cfg"], cwd=visit.dir, env=env, stdin=devnull, stdout=devnull,
                                  stderr=devnull, start_new_session=True)
    visit.caller = Caller(master)
    return visit.caller


def lines(data):
    """The lines of a file, without the empty piece after its last line end."""
    parts = door_sys_lines(data)
    return parts[:-1] if parts and parts[-1] == b"" else parts


class LineFormatVisit(unittest.TestCase):
    def setUp(self):
        self.visit = None

    def tearDown(self):
        if self.visit:
            self.visit.close()

    def visit_with(self, sample, name, port, letter="d", prepare=None):
        self.visit = Visit(None, sample="e2e/" + sample)
        if prepare:
            prepare(self.visit)
        before = self.visit.read(name)
        caller = start_on_port(self.visit, port)
        caller.wait_for("What is your complaint")
        caller.send(letter)
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertNotIn(PASSWORD, caller.raw)
        return before, self.visit.read(name)

    def assert_only_changed(self, old, new, allowed):
        changed = {i + 1 for i, (a, b) in enumerate(zip(old, new)) if a != b}
        self.assertLessEqual(changed, allowed)

    def assert_minutes_left(self, text, before):
        self.assertIn(int(text), (before, before - 1))

    def test_callinfo_bbs(self):
        before, after = self.visit_with("callinfo-31-lines", "callinfo.bbs", 1)
        old, new = lines(before), lines(after)
        self.assertEqual(len(new), 36)
        self.assertEqual(after.count(b"\r\n"), 36)  # mixed line ends come back as CR LF
        self.assert_only_changed(old, new[:31], {3, 5, 9})
        self.assertEqual(new[2], b"")  # the lone blank for "no city", trimmed
        self.assert_minutes_left(new[4], 23)
        self.assertEqual(new[28], b"1")
        self.assertEqual(new[31:], [b"", b"", b"", b"1", b""])

    def test_dorinfo_def(self):
        before, after = self.visit_with("dorinfo-bare-rate", "DORINFO4.DEF", 1)
        old, new = lines(before), lines(after)
        self.assertEqual(len(new), 13)
        self.assert_only_changed(old, new, {11, 12})
        self.assertEqual(new[10], b" 30")
        self.assertTrue(new[11].startswith(b" "))
        self.assert_minutes_left(new[11], 546)

    def test_sfdoors_dat(self):
        before, after = self.visit_with("sfdoors-39-lines", "SFDOORS.DAT", 2)
        old, new = lines(before), lines(after)
        self.assertEqual(len(new), 39)
        self.assert_only_changed(old, new, {7})
        self.assert_minutes_left(new[6], 23)

    def test_gtuser_bbs_is_left_as_the_host_wrote_it(self):
        def opened_now(visit):
            # The host writes the time the door was opened; a stale one would use up the caller's time.
            data = visit.read("GTUSER.BBS")
            line = data.rstrip(b"\r\n")
            with open(visit.path("GTUSER.BBS"), "wb") as f:
                f.write(line[:-5] + time.strftime("%H:%M").encode() + b"\r\n")

        before, after = self.visit_with("gtuser", "GTUSER.BBS", 2, prepare=opened_now)
        self.assertEqual(after, before)

    def test_tribbs_sys(self):
        before, after = self.visit_with("tribbs-19-lines", "TRIBBS.SYS", 1)
        old, new = lines(before), lines(after)
        self.assertEqual(len(new), 19)
        self.assert_only_changed(old, new, {7})
        self.assertEqual(new[5], b"Y")  # the terminal answered the cursor query
        self.assert_minutes_left(new[6], 23)
        self.assertEqual(new[18], b"Tidewater")


if __name__ == "__main__":
    unittest.main()
