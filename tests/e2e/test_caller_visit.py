"""A caller's whole visit with a DOOR.SYS host, on a tty device and on standard input and output."""

import os
import time
import unittest

from door_harness import Visit, cell, door_sys_lines

PASSWORD = b"hunter2-demo"


class CallerVisit(unittest.TestCase):
    def setUp(self):
        self.visit = None

    def tearDown(self):
        if self.visit:
            self.visit.close()

    def run_visit(self, start, sample="door-sys-crlf", letter="c"):
        self.visit = Visit(None, sample="e2e/" + sample)
        before = self.visit.read("DOOR.SYS")
        caller = start(self.visit)
        caller.wait_for("What is your complaint")
        self.assertEqual(caller.row(3)[22:45], "What is your complaint?")
        c = cell(caller.screen, 3, 23)
        self.assertEqual((c.fg, c.bold), ("magenta", True))
        caller.send(letter)
        caller.wait_for("Press \\(ENTER\\) to Continue")
        # On the text window's last row, the caller's height less one.
        self.assertEqual(caller.row(len(caller.screen.display) - 1).index("Press"), 26)
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        after = self.visit.read("DOOR.SYS")
        return before, after, caller

    def check_written_back(self, before, after):
        old, new = door_sys_lines(before), door_sys_lines(after)
        self.assertEqual(len(old), len(new))
        # The host wrote the last call's date as 11/02/24; the door writes it back in its own form,
        # so a file left as the host wrote it shows here.
        self.assertEqual((old[16], new[16]), (b"11/02/24", b"11-02-24"))
        changed = [i + 1 for i, (a, b) in enumerate(zip(old, new)) if a != b]
        # Only the minutes left and the forms the door writes back may change.
        self.assertTrue(set(changed) <= {17, 19, 24, 25}, changed)
        self.assertLessEqual(int(new[18]), int(old[18]))

    def test_on_a_tty_device(self):
        before, after, caller = self.run_visit(lambda v: v.start_on_pty())
        self.check_written_back(before, after)
        self.assertIn(b"\r\n", after)
        self.assertNotIn(PASSWORD, caller.raw)

    def test_on_standard_input_and_output(self):
        before, after, _ = self.run_visit(lambda v: v.start_on_socket(), sample="door-sys-lf")
        self.check_written_back(before, after)
        self.assertNotIn(b"\r", after)  # the host's LF-only lines stay LF-only

    def test_terminal_without_ansi(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        caller = self.visit.start_on_pty(answer_query=False)
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertEqual(caller.queries, 2)
        self.assertIn(b"ANSI is required.\x07", caller.raw)
        tail = caller.raw[caller.raw.index(b"ANSI is required."):]
        self.assertNotIn(b"\x1b[", tail)
        self.assertNotEqual(self.visit.read("DOOR.SYS"), b"")

    def hang_up_at(self, wait_pattern):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        caller = self.visit.start_on_socket()
        before = self.visit.read("DOOR.SYS")
        if wait_pattern == "screen":
            caller.wait_for_bytes(b"\x1b[2J")
            caller.wait_for_bytes(b"\xdb")  # the title's blocks are on their way
        else:
            caller.wait_for(wait_pattern)
        os.close(caller.fd)
        caller.closed = True
        started = time.time()
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertLess(time.time() - started, 5)
        self.check_written_back(before, self.visit.read("DOOR.SYS"))

    def test_carrier_lost_at_the_question(self):
        self.hang_up_at("What is your complaint")

    def test_carrier_lost_during_the_title(self):
        self.hang_up_at("screen")

    def test_carrier_lost_at_the_continue_prompt(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        caller = self.visit.start_on_pty()
        caller.wait_for("What is your complaint")
        caller.send("a")
        caller.wait_for("Press \\(ENTER\\)")
        os.close(caller.fd)
        caller.closed = True
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertNotIn(b"Thank you", caller.raw)

    def test_hang_up_signal_writes_back(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        caller = self.visit.start_on_pty()
        caller.wait_for("What is your complaint")
        before = self.visit.read("DOOR.SYS")
        self.visit.proc.send_signal(1)
        self.assertEqual(self.visit.wait_exit(), 0)
        self.check_written_back(before, self.visit.read("DOOR.SYS"))

    def test_bad_drop_file_is_logged_and_left_as_it_was(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        lines = door_sys_lines(self.visit.read("DOOR.SYS"))
        lines[15] = b"99999999"  # times on: too large for its field
        bad = b"\r\n".join(lines)
        with open(self.visit.path("DOOR.SYS"), "wb") as f:
            f.write(bad)
        caller = self.visit.start_on_pty()
        self.assertEqual(self.visit.wait_exit(), 1)
        self.assertEqual(self.visit.read("DOOR.SYS"), bad)
        log = self.visit.read("TESSRA.ERR")
        self.assertRegex(log, rb"^Tessera: ERROR #  6  in Line 0  ON ")
        self.assertNotIn(PASSWORD, log)
        self.assertEqual(caller.raw, b"")  # the caller is told nothing of it

    def test_missing_door_sys_beside_userinfo_is_location_30(self):
        self.visit = Visit(None, sample="e2e/userinfo-with-doorsys")
        os.remove(self.visit.path("DOOR.SYS"))
        self.visit.start_on_pty()
        self.assertEqual(self.visit.wait_exit(), 1)
        self.assertIn(b"ERROR #  53  in Line 30 ", self.visit.read("TESSRA.ERR"))

    def test_userinfo_beside_door_sys(self):
        self.visit = Visit(None, sample="e2e/userinfo-with-doorsys")
        door_before = self.visit.read("DOOR.SYS")
        caller = self.visit.start_on_pty()
        caller.wait_for("What is your complaint")
        caller.send("h")
        caller.wait_for("Press \\(ENTER\\)")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertEqual(self.visit.read("DOOR.SYS"), door_before)
        self.assertEqual(len(door_sys_lines(self.visit.read("USERINFO.DAT"))), 20)  # 19 lines and the last end


if __name__ == "__main__":
    unittest.main()
