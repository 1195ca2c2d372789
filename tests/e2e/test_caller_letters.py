"""The caller's own letters, through a door built on the kit's public headers: what a UTF-8 or a
CP437 caller types comes back as UTF-8 and edits by whole characters on their screen, the door's
UTF-8 text reaches each terminal in its encoding, bytes that are no character are no key at
Harrumph's question, and one caller has one name however the host wrote it."""

import codecs
import os
import subprocess
import time
import unittest

from door_harness import HRRMPH, Visit, door_sys_lines
from test_telnet_hosts import start_door32

LETTERS = os.environ.get("LETTERS", os.path.join(os.path.dirname(__file__), "..", "..", "build", "tests", "letters_door"))
NODE = 4  # DOOR.SYS line 4 of the sample
LEFT, RIGHT, DEL, CTRL_W = b"\x1b[D", b"\x1b[C", b"\x7f", b"\x17"


def hex_of(text):
    return text.encode("utf-8").hex()


class LettersCase(unittest.TestCase):
    def visit(self, name=None):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        if name is not None:
            lines = door_sys_lines(visit.read("DOOR.SYS"))
            lines[9] = name
            with open(visit.path("DOOR.SYS"), "wb") as f:
                f.write(b"\r\n".join(lines))
        return visit

    def start(self, visit, line, encoding, program=LETTERS):
        """The door on a host's pty or on telnet through DOOR32.SYS, for a terminal of this encoding."""
        if line == "pty":
            return visit.start_on_host_pty(encoding=encoding, program=program)
        caller, _ = start_door32(visit, program=program)
        caller.encoding = encoding
        caller.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        return caller

    def answer(self, caller, typed):
        """Types a line and Enter; gives the answer's UTF-8 as the door says it in hex."""
        self.answers = getattr(self, "answers", 0) + 1
        caller.send(typed + b"\r")
        caller.wait_for(r"answer %d [0-9a-f]* ?end" % self.answers)
        words = caller.row(12).split()
        self.wait_cleared(caller)
        return "" if words[2] == "end" else words[2]

    def wait_cleared(self, caller):
        deadline = time.time() + 10
        while time.time() < deadline and caller.row(10).rstrip() != ">":
            caller.pump(0.05)
        self.assertEqual(caller.row(10).rstrip(), ">")

    def raw(self, caller):
        return getattr(caller, "data", caller.raw)


class TypedLetters(LettersCase):
    def test_each_callers_letters_come_back_as_utf8_and_the_doors_text_reaches_them(self):
        for line in ("pty", "telnet"):
            for encoding in ("utf-8", "cp437"):
                with self.subTest(line=line, encoding=encoding):
                    self.answers = 0
                    visit = self.visit()
                    caller = self.start(visit, line, encoding)
                    caller.wait_for(r"\n> ")
                    self.wait_cleared(caller)
                    # "Café — ok": as it is to UTF-8, with the dash's nearest CP437 form otherwise.
                    wanted = "Caf\u00e9 \u2014 ok".encode() if encoding == "utf-8" else b"Caf\x82 - ok"
                    self.assertIn(wanted, self.raw(caller))
                    self.assertEqual(caller.row(2).rstrip(), "Caf\u00e9 \u2014 ok" if encoding == "utf-8" else "Caf\u00e9 - ok")
                    if encoding == "utf-8":
                        self.assertEqual(self.answer(caller, "x\u00e9\u2014y".encode()), hex_of("x\u00e9\u2014y"))
                        self.assertEqual(self.answer(caller, "a\u00e9".encode() + DEL + b"b"), hex_of("ab"))
                    else:
                        self.assertEqual(self.answer(caller, b"x\x82y"), hex_of("x\u00e9y"))
                        self.assertEqual(self.answer(caller, b"a\x82" + DEL + b"b"), hex_of("ab"))
                    caller.send(b"\r")
                    self.assertEqual(visit.wait_exit(), 0)
                    visit.close()

    def test_the_callers_screen_follows_the_edit_by_whole_characters(self):
        for encoding in ("utf-8", "cp437"):
            with self.subTest(encoding=encoding):
                self.answers = 0
                visit = self.visit()
                caller = self.start(visit, "pty", encoding)
                caller.wait_for(r"\n> ")
                self.wait_cleared(caller)

                def shown(typed, row, col):
                    caller.send(typed)
                    deadline = time.time() + 10
                    while time.time() < deadline and (caller.row(10).rstrip() != row or caller.screen.cursor.x + 1 != col):
                        caller.pump(0.05)
                    self.assertEqual((caller.row(10).rstrip(), caller.screen.cursor.x + 1), (row, col))

                # Ctrl-W with a word of letters before the cursor and text after it: the word
                # goes, the rest closes up on the caller's screen and the cursor stands where
                # the word began.
                shown("\u00e9 c\u00e9\u00e9 ef".encode(encoding), "> \u00e9 c\u00e9\u00e9 ef", 11)
                shown(LEFT * 3, "> \u00e9 c\u00e9\u00e9 ef", 8)
                shown(CTRL_W, "> \u00e9  ef", 5)
                # Right stops at the end of the answer; what is typed there follows it at once.
                shown(RIGHT * 5, "> \u00e9  ef", 8)
                shown(RIGHT, "> \u00e9  ef", 8)
                shown("\u00fc".encode(encoding), "> \u00e9  ef\u00fc", 9)
                self.assertEqual(self.answer(caller, b""), hex_of("\u00e9  ef\u00fc"))
                if encoding == "utf-8":
                    # Wide characters take two cells each on the caller's screen.
                    shown("\u65e5\u672cx".encode(), "> \u65e5\u672cx", 8)
                    shown(LEFT + DEL, "> \u65e5x", 5)
                    shown(RIGHT + DEL + DEL, ">", 3)  # at the end of the row
                    self.assertEqual(self.answer(caller, b"z"), hex_of("z"))
                caller.send(b"\r")
                self.assertEqual(visit.wait_exit(), 0)
                visit.close()


class QuestionNoise(LettersCase):
    def test_bytes_that_are_no_character_leave_harrumphs_question_to_the_next_key(self):
        # A lone 0xFF, the 0xF2 a host leaves of a telnet synch, a sequence broken off, and a
        # letter beyond ASCII (no answer there): the E after them answers.
        for line, noise in (("pty", b"\xff"), ("pty", b"\xf2"), ("pty", b"\xc3"), ("pty", "\u00e9".encode()),
                            ("telnet", b"\xf2"), ("telnet", b"\xc3")):
            with self.subTest(line=line, noise=noise):
                visit = self.visit()
                caller = self.start(visit, line, "utf-8", program=HRRMPH)
                caller.wait_for("What is your complaint")
                self.assertIn("\u2588".encode(), self.raw(caller))  # taken for a UTF-8 terminal, as it is
                send = caller.send_raw if hasattr(caller, "send_raw") else caller.send
                send(noise + b"e")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send(b"\r")
                self.assertEqual(visit.wait_exit(), 0)
                visit.close()


class OneName(LettersCase):
    def test_a_utf8_and_a_cp437_name_are_one_name_everywhere(self):
        for written in (b"Zo\xc3\xab Quill", b"Zo\x89 Quill"):
            with self.subTest(written=written):
                # The kit's two calls and the activity log, in a door of the kit's public headers.
                visit = self.visit(written)
                caller = self.start(visit, "pty", "utf-8")
                caller.wait_for(r"\n> ")
                self.assertEqual(caller.row(3).split()[1:], [hex_of("Zo\u00eb Quill")] * 2)
                caller.send(b"\r")
                self.assertEqual(visit.wait_exit(), 0)
                self.assertEqual(door_sys_lines(visit.read("DOOR.SYS"))[9], written)  # written back as read
                self.assertIn(b"\tZo\xc3\xab Quill\tcame by\n", visit.read("ACTIVITY.LOG"))

                # The sysop's list of nodes.
                visit = self.visit(written)
                caller = self.start(visit, "pty", "utf-8", program=HRRMPH)
                caller.wait_for("What is your complaint")
                deadline = time.time() + 20
                while not os.path.exists(visit.socket_path(NODE)):
                    self.assertLess(time.time(), deadline, "the node never offered its console")
                    caller.pump(0.1)
                listed = subprocess.run([*visit.watch_prefix(), HRRMPH, "--watch"], env=dict(os.environ, **visit.watch_env()),
                                        stdin=subprocess.DEVNULL, capture_output=True).stdout
                self.assertIn(b"Zo\xc3\xab Quill", listed)
                self.assertNotIn(b"\x89", listed)
                visit.close()


if __name__ == "__main__":
    unittest.main()
