"""A local run in the sysop's terminal: the whole dialogue, and the start-up errors."""

import os
import tempfile
import unittest

from door_harness import HRRMPH, SysopConsole, Tmux, remove_tree


class LocalRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hrrmph-local-")
        self.tmux = None
        self.door = None

    def tearDown(self):
        if self.door and self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        if self.tmux:
            self.tmux.close()
        remove_tree(self.dir)

    def start(self, args):
        self.tmux = Tmux("%s %s" % (HRRMPH, args), self.dir)
        return self.tmux

    def start_with_console(self, args):
        """A run that is not LOCAL shows its start-up errors on the console the sysop names."""
        self.tmux = SysopConsole(self.dir)
        self.door = self.tmux.start_door(args, self.dir)
        return self.tmux

    def exit_code(self):
        return self.door.wait(timeout=30)

    def test_whole_dialogue_from_any_directory(self):
        t = self.start("LOCAL")
        t.wait_for("What is your complaint")
        rows = t.rows()
        self.assertEqual(rows[2][22:45], "What is your complaint?")
        self.assertTrue(rows[23].startswith("1 (LOCAL) SysOp"), rows[23])
        self.assertTrue(rows[24].startswith("G ("), rows[24])
        self.assertIn("HOME=Help", rows[24])
        t.keys("c")
        t.wait_for("Press \\(ENTER\\) to Continue")
        rows = t.rows()
        prompt = rows[22]
        self.assertEqual(prompt.index("Press") - 1, 25, prompt)  # centred: starts at column 26
        t.keys("Enter")
        t.wait_for("Returning you to DOS")
        self.assertEqual(t.exit_code(), 0)

    def test_answer_outside_a_to_h_ends_at_once(self):
        t = self.start("LOCAL")
        t.wait_for("What is your complaint")
        t.keys("z")
        self.assertEqual(t.exit_code(), 0)
        self.assertNotIn("Press (ENTER)", t.capture())
        self.assertNotIn("Returning you to DOS", t.capture())

    def test_no_command_line(self):
        t = self.start_with_console([])
        t.wait_for("No Configuration file has been specified!")
        self.assertIn("#", t.capture())
        self.assertEqual(self.exit_code(), 1)

    def test_missing_configuration_file_is_error_53(self):
        t = self.start_with_console(["nothere.cfg"])
        t.wait_for("File not found")
        self.assertEqual(self.exit_code(), 1)
        with open(os.path.join(self.dir, "TESSRA.ERR"), "rb") as f:
            self.assertRegex(f.read(), rb"^Tessera: ERROR #  53  in Line 0  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n$")

    def test_three_line_configuration_is_input_past_end(self):
        with open(os.path.join(self.dir, "door.cfg"), "wb") as f:
            f.write(b"DOOR.SYS\nBoard\nKim\n")
        t = self.start_with_console(["door.cfg"])
        t.wait_for("Input Past End")
        self.assertEqual(self.exit_code(), 1)
        with open(os.path.join(self.dir, "TESSRA.ERR"), "rb") as f:
            self.assertIn(b"ERROR #  62 ", f.read())

    def test_unknown_drop_file_name(self):
        with open(os.path.join(self.dir, "door.cfg"), "wb") as f:
            f.write(b"C:\\BBS\\CALLER.TXT\r\nBoard\r\nKim\r\nOperator\r\n")
        t = self.start_with_console(["door.cfg"])
        t.wait_for("Configuration error!  You must specify the path to one of the following:")
        self.assertIn("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS", t.capture())
        self.assertEqual(self.exit_code(), 1)


if __name__ == "__main__":
    unittest.main()
