"""UTF-8 and CP437 callers: the door finds which one it has, or is told, and every screen lands
from row 1 exactly as the art was drawn, wherever the host's menu left the cursor."""

import os
import unittest

import pyte

from door_harness import Visit

SCREENS = os.environ.get("SCREENS_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "screens"))
QUESTION = "What is your complaint?"
# The host's menu fills the screen and leaves the cursor low, mid-row.
MENU = "".join("Main menu, line %d\r\n" % n for n in range(1, 21)) + "Your choice: "
PROBE = b"\xc3\xa9\x1b[6n"


def reference(name):
    """The screen file as a terminal shows it from a clean screen."""
    screen = pyte.Screen(80, 25)
    with open(os.path.join(SCREENS, name), "rb") as f:
        pyte.Stream(screen).feed(f.read().decode("cp437"))
    return list(screen.display)


class CallerEncoding(unittest.TestCase):
    def setUp(self):
        self.visit = None

    def tearDown(self):
        if self.visit:
            self.visit.close()

    def visit_as(self, encoding, args=("door.cfg",), answer_query=True, socket=False):
        """A whole visit; returns the caller once the door has ended normally."""
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        start = self.visit.start_on_socket if socket else self.visit.start_on_pty
        if socket:
            args = tuple(args) + ("/FD",)
        caller = start(args=args, answer_query=answer_query, encoding=encoding, before=MENU)
        caller.wait_for(QUESTION)
        return caller

    def check_title_and_answer(self, caller, prompt_row=None):
        title = reference("HRRMPH.ANS")
        title[2] = title[2][:22] + QUESTION + title[2][22 + len(QUESTION):]
        self.assertEqual(caller.screen.display, title)
        self.assertEqual((caller.screen.cursor.y + 1, caller.screen.cursor.x + 1), (3, 23 + len(QUESTION)))  # the answer goes right after it
        caller.send("a")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        answer = reference("ANSWERA.ANS")
        self.assertEqual(caller.screen.display[:22], answer[:22])
        # The prompt is on the text window's last row: the caller's height less one.
        self.assertEqual(caller.row(prompt_row or len(caller.screen.display) - 1).strip(), "Press (ENTER) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        caller.drain(0.2)

    def check_bytes(self, caller, utf8):
        art = caller.raw[caller.raw.index(b"\x1b[2J\x1b[H"):]
        if utf8:
            self.assertIn("\u2588".encode(), art)  # the full block
            self.assertNotIn(b"\xdb", art)
        else:
            self.assertIn(b"\xdb", art)
            self.assertNotIn("\u2588".encode(), art)

    def test_detected(self):
        for encoding, utf8 in (("utf-8", True), ("cp437", False)):
            for socket in (False, True):
                with self.subTest(encoding=encoding, socket=socket):
                    caller = self.visit_as(encoding, socket=socket)
                    self.assertIn(PROBE, caller.raw)
                    self.check_title_and_answer(caller)
                    self.check_bytes(caller, utf8)
                    self.visit.close()

    def test_forced_by_the_command_line(self):
        for encoding, word, utf8 in (("utf-8", "/utf8", True), ("cp437", "/CP437", False)):
            with self.subTest(word=word):
                caller = self.visit_as(encoding, args=("door.cfg", word))
                self.assertNotIn(PROBE, caller.raw)
                self.assertEqual(caller.queries, 2)  # the ANSI question and the screen's size
                self.check_title_and_answer(caller)
                self.check_bytes(caller, utf8)
                self.visit.close()

    def test_a_terminal_that_answers_only_once_is_taken_as_cp437(self):
        caller = self.visit_as("cp437", answer_query=1)
        # The ANSI question, then the probe and the screen's size together; no second round.
        self.assertEqual(caller.queries, 3)
        self.check_title_and_answer(caller, prompt_row=23)  # its size never told: 80 x 24
        self.check_bytes(caller, False)
        self.visit.close()

        # A UTF-8 terminal that keeps quiet gets today's bytes, and the visit still ends normally.
        caller = self.visit_as("utf-8", answer_query=1)
        caller.send("a")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.check_bytes(caller, False)


if __name__ == "__main__":
    unittest.main()
