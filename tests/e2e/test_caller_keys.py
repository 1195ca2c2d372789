"""The caller's keys as real terminals send them: escape sequences, DEL, a lone Esc, every form of
Enter, late cursor reports and telnet commands relayed raw never become an answer; line input
edits; the caller's screen size is asked for and a small window is told."""

import os
import time
import unittest

import pyte

from door_harness import Visit
from test_telnet_hosts import start_door32, start_telnet_on_stdio

ONELINERS = os.environ.get("ONELINERS", os.path.join(os.path.dirname(__file__), "..", "..", "build", "examples",
                                                      "oneliners", "oneliners"))

# Keys that are no character: at the one-key question each leaves the caller there.
NOT_ANSWERS = [
    ("Up", b"\x1b[A"), ("Up SS3", b"\x1bOA"), ("F1", b"\x1bOP"), ("F5", b"\x1b[15~"), ("Home", b"\x1b[H"),
    ("Delete", b"\x1b[3~"), ("Ctrl-Up", b"\x1b[1;5A"), ("DEL", b"\x7f"), ("Esc", b"\x1b"),
    ("late cursor report", b"\x1b[12;40R"), ("NAWS", b"\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"),
    ("AYT", b"\xff\xf6"), ("unknown", b"\x1b[?99;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23z"),
]


class QuestionKeys(unittest.TestCase):
    # The caller's line: a host's pty, a plain socket on standard input and output, and telnet
    # on standard input and output and through DOOR32.SYS, where the keys arrive inside telnet
    # (NAWS and AYT there are the client's real commands, sent as they are).
    LINES = {
        "pty": lambda visit: visit.start_on_host_pty(),
        "socket": lambda visit: visit.start_on_socket(),
        "telnet": start_telnet_on_stdio,
        "DOOR32.SYS telnet": lambda visit: start_door32(visit)[0],
    }

    def visit_to_question(self, line):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        caller = self.LINES[line](visit)
        caller.wait_for("What is your complaint")
        return visit, caller

    def test_keys_that_are_no_character_leave_the_caller_at_the_question(self):
        for line in self.LINES:
            for split in (False, True):
                with self.subTest(line=line, split=split):
                    visit, caller = self.visit_to_question(line)
                    send = caller.send_raw if hasattr(caller, "send_raw") else caller.send
                    caller.drain(0.2)
                    before = caller.row(3)
                    for name, key in NOT_ANSWERS:
                        if split:
                            for b in key:
                                send(bytes([b]))
                                caller.drain(0.02)
                        else:
                            send(key)
                    # A lone Esc settles after a short while; then the door is still asking.
                    caller.drain(0.5)
                    self.assertIsNone(visit.proc.poll(), "a key that is no character ended the visit")
                    self.assertEqual(caller.row(3), before)  # nothing echoed
                    caller.send("b")
                    caller.wait_for("Press \\(ENTER\\) to Continue")
                    caller.send("\r")
                    self.assertEqual(visit.wait_exit(), 0)
                    visit.close()

    def test_a_late_answer_to_detection_is_no_key(self):
        # The terminal answers each query late: 1.5 s (within the second attempt) and 3 s.
        for delay in (1.5, 3.0):
            with self.subTest(delay=delay):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                caller = visit.start_on_host_pty(answer_query=False)
                pending = []
                deadline = time.time() + 20
                while time.time() < deadline and "What is your complaint" not in caller.text():
                    before = caller.queries
                    caller.answer_query = False
                    caller.pump(0.05)
                    for _ in range(caller.queries - before):
                        pending.append(time.time() + delay)
                    while pending and pending[0] <= time.time():
                        pending.pop(0)
                        caller.send(b"\x1b[1;1R")
                self.assertIn("What is your complaint", caller.text())
                # Whatever was still owed arrives at the question, and is dropped there.
                while pending:
                    time.sleep(max(0, pending.pop(0) - time.time()))
                    caller.send(b"\x1b[1;1R")
                caller.drain(0.3)
                self.assertIsNone(visit.proc.poll(), "a late cursor report ended the visit")
                caller.send("c")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)
                visit.close()


class EnterForms(unittest.TestCase):
    def test_bare_lf_and_cr_lf_are_one_enter(self):
        for enter in (b"\n", b"\r\n", b"\r\x00"):
            with self.subTest(enter=enter):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                caller = visit.start_on_socket()
                caller.wait_for("What is your complaint")
                # The letter and the Enter together: the Enter's second byte must not end the
                # continue prompt it has not reached yet.
                caller.send(b"d" + enter)
                caller.wait_for("Press \\(ENTER\\) to Continue")
                self.assertIsNone(visit.proc.poll())
                caller.send(enter)
                self.assertEqual(visit.wait_exit(), 0)


class LineEditing(unittest.TestCase):
    def test_editing_keys_in_a_line_answer(self):
        visit = Visit({"ONELINER.TXT": ""}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        caller = visit.start_on_socket(program=ONELINERS)
        caller.wait_for("Add a line to the wall")
        caller.send("y")
        caller.wait_for("> ")
        # "abx", DEL, "c", Left, Left, "Z", End, "!"; then Ctrl-U empties it and "ok" is typed.
        caller.send(b"abx\x7fc\x1b[D\x1b[DZ\x1b[F!")
        caller.drain(0.3)
        row = next(r for r in caller.screen.display if r.startswith("> "))
        self.assertEqual(row.rstrip(), "> aZbc!")
        caller.send(b"\x15")
        caller.drain(0.3)
        row = next(r for r in caller.screen.display if r.startswith("> "))
        self.assertEqual(row.rstrip(), ">")
        caller.send(b"abx\x7fc\x1bOD\x1bODZ\x1bOF!\r")
        caller.wait_for("Thanks for stopping by")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertEqual(visit.read("ONELINER.TXT"), b"Morgan Reyes: aZbc!\n")


class ScreenSize(unittest.TestCase):
    def test_a_small_window_is_told_once_before_the_title(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        caller = visit.start_on_socket()
        caller.screen = pyte.Screen(80, 20)
        caller.stream = pyte.Stream(caller.screen)
        caller.wait_for("This door is drawn for 80 x 24; your screen is 80 x 20.")
        # Still there to be read a second later: the title waits for it.
        caller.drain(1.0)
        self.assertIn("your screen is 80 x 20.", caller.text())
        self.assertNotIn(b"COMPLAINT DEPARTMENT", caller.raw)
        caller.send(" ")  # a key goes on at once
        caller.wait_for("What is your complaint")
        warning = b"This door is drawn for 80 x 24; your screen is 80 x 20."
        self.assertEqual(caller.raw.count(warning), 1)
        self.assertLess(caller.raw.index(warning), caller.raw.index(b"COMPLAINT DEPARTMENT"))
        caller.send("a")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)

    def test_no_warning_and_no_visible_probe_on_a_full_screen(self):
        for encoding in ("cp437", "utf-8"):
            with self.subTest(encoding=encoding):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                caller = visit.start_on_host_pty(encoding=encoding)
                caller.wait_for("COMPLAINT DEPARTMENT")
                # Replayed character by character: wherever the probe's glyphs are drawn, they are
                # black on black.
                screen = pyte.Screen(80, 25)
                stream = pyte.Stream(screen)
                shown = 0
                for ch in caller.raw[:caller.raw.index(b"COMPLAINT")].decode(encoding, errors="replace"):
                    stream.feed(ch)
                    if ch in ("\u251c", "\u2310", "\u00e9"):  # the probe as CP437 or UTF-8 draws it
                        drawn = screen.buffer[screen.cursor.y][max(screen.cursor.x - 1, 0)]
                        self.assertEqual((drawn.fg, drawn.bg), ("black", "black"), "the probe showed")
                        shown += 1
                self.assertGreater(shown, 0)
                self.assertNotIn(b"This door is drawn", caller.raw)
                visit.close()


if __name__ == "__main__":
    unittest.main()
