"""The sysop at the console (a tmux pane named by SYSOP_CONSOLE) while a caller (a pty played by a
terminal emulator) is in the door."""

import os
import re
import stat
import unittest

from door_harness import SysopConsole, Visit, door_sys_lines


class AtTheConsole(unittest.TestCase):
    minutes_left = None  # DOOR.SYS line 19 as the sample has it

    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        if self.minutes_left is not None:
            lines = door_sys_lines(self.visit.read("DOOR.SYS"))
            lines[18] = self.minutes_left
            with open(self.visit.path("DOOR.SYS"), "wb") as f:
                f.write(b"\r\n".join(lines))
        script = self.visit.path("shell.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\necho sysop was here\nexit 0\n")
        os.chmod(script, stat.S_IRWXU)
        self.tmux = SysopConsole(self.visit.dir)
        self.caller = self.visit.start_on_pty(env={"SYSOP_CONSOLE": self.tmux.tty, "COMSPEC": script,
                                                   "TERM": "xterm-256color", "LANG": "C.UTF-8"})

    def tearDown(self):
        self.tmux.close()
        self.visit.close()


class SysopKeys(AtTheConsole):
    def minutes_left_shown(self):
        return int(self.tmux.rows()[24][69:73])

    def test_chat_time_shell_and_send_back(self):
        caller, sysop = self.caller, self.tmux
        caller.wait_for("What is your complaint")
        sysop.wait_for("HOME=Help")
        before = self.minutes_left_shown()
        for _ in range(3):
            sysop.keys("Up")
        sysop.wait_for(r"%4d \d\d:\d\d\s*$" % (before + 15))

        sysop.keys("F10")
        caller.wait_for("Sysop CHAT active at \\d\\d:\\d\\d")
        caller.send("hello sysop\r")
        caller.wait_for("hello sysop")
        sysop.keys("hi caller", "Enter")
        caller.wait_for("hi caller")
        self.assertIn("hello sysop", sysop.capture())
        rows = caller.text().split("\n")
        self.assertEqual(rows[2].strip(), "hello sysop")
        self.assertEqual(rows[3].strip(), "hi caller")
        sysop.keys("Escape")
        caller.wait_for("Sysop CHAT ended at")
        caller.wait_for("Press \\(ENTER\\)")
        caller.send("\r")
        caller.wait_for("What is your complaint")  # the title screen painted back

        sysop.keys("F5")
        # The shell is quick: the notice may be cleared again before the screen is looked at.
        caller.wait_for_bytes(b"Sysop has exited to DOS ...")
        caller.wait_for("I'm back. Thanks for waiting!")
        caller.send("\r")
        caller.wait_for("What is your complaint")

        self.assertNotIn("hunter2", sysop.capture().lower())
        sysop.keys("F8")
        caller.wait_for("Thank you for using Harrumph")
        caller.wait_for("Please wait while Harbor Lights BBS reloads.")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertNotIn(b"hunter2", caller.raw)
        self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))
        lines = door_sys_lines(self.visit.read("DOOR.SYS"))
        self.assertGreaterEqual(int(lines[18]), 23 + 15 - 2)


class AtTheTopOfTheMinutes(AtTheConsole):
    minutes_left = b"32767"

    def test_up_key_keeps_the_visit(self):
        caller, sysop = self.caller, self.tmux
        caller.wait_for("What is your complaint")
        sysop.wait_for("HOME=Help")
        level = int(re.search(r"Sec\(0\)=(\d+)", sysop.capture()).group(1))
        sysop.keys("Up", "Right")  # the level shown proves the Up key was taken first
        sysop.wait_for(r"Sec\(0\)=%d" % (level + 1))
        self.assertRegex(sysop.rows()[24], r"3276\d\d\d:\d\d\s*$")
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertNotIn(b"time has expired", caller.raw)
        minutes = int(door_sys_lines(self.visit.read("DOOR.SYS"))[18])
        self.assertTrue(32760 <= minutes <= 32767, minutes)


if __name__ == "__main__":
    unittest.main()
