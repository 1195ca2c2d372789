"""What the sysop's terminal keeps after the door ends, on a terminal with an alternate screen,
at the sizes sysops' terminals have."""

import os
import tempfile
import unittest

from door_harness import HRRMPH, SysopConsole, Tmux, remove_tree


class LastWords(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hrrmph-words-")
        self.tmux = None

    def tearDown(self):
        if self.tmux:
            self.tmux.close()
        remove_tree(self.dir)

    def test_local_visit_at_80x24_and_132x43(self):
        for width, height in ((80, 24), (132, 43)):
            with self.subTest(size="%dx%d" % (width, height)):
                sysop = self.tmux = Tmux("%s LOCAL" % HRRMPH, self.dir, width=width, height=height,
                                         alternate_screen=True)
                sysop.wait_for("What is your complaint")
                sysop.wait_for(r"1 \(LOCAL\) SysOp")
                sysop.wait_for(r"HOME=Help\s+\d+ \d\d:\d\d")
                sysop.keys("A")
                sysop.wait_for("to Continue")
                sysop.keys("Enter")
                self.assertEqual(sysop.exit_code(), 0)
                self.assertIn("Returning you to DOS", sysop.capture())
                sysop.close()
                os.remove(sysop.exit_file)

    def test_failed_start_keeps_its_reason(self):
        # A run for a caller draws on the console SYSOP_CONSOLE names, never on its own terminal.
        sysop = self.tmux = SysopConsole(self.dir, width=80, height=24, alternate_screen=True)
        door = sysop.start_door(["missing.cfg"], self.dir)
        self.assertEqual(door.wait(30), 1)
        self.assertIn("File not found", sysop.capture())


if __name__ == "__main__":
    unittest.main()
