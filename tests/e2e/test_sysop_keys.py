"""The sysop at the console (tmux) while a caller (a pty played by a terminal emulator) is in the door."""

import os
import pty
import stat
import unittest

from door_harness import HRRMPH, Caller, Tmux, Visit, door_sys_lines


class SysopKeys(unittest.TestCase):
    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        master, slave = pty.openpty()
        self.slave = slave
        self.caller = Caller(master)
        script = self.visit.path("shell.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\necho sysop was here\nexit 0\n")
        os.chmod(script, stat.S_IRWXU)
        self.tmux = Tmux("%s door.cfg" % HRRMPH, self.visit.dir,
                         env={"COM1": os.ttyname(slave), "COMSPEC": script})

    def tearDown(self):
        self.tmux.close()
        os.close(self.slave)
        self.visit.close()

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
        self.assertEqual(sysop.exit_code(), 0)
        self.assertNotIn(b"hunter2", caller.raw)
        self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))
        lines = door_sys_lines(self.visit.read("DOOR.SYS"))
        self.assertGreaterEqual(int(lines[18]), 23 + 15 - 2)


if __name__ == "__main__":
    unittest.main()
