"""The idle port refresh (close, two seconds, open again, from 50 s of the caller's silence) on the
cooked pseudo-terminals hosts hand over: the caller's line stays in the door's mode throughout, so
a Ctrl-C in the gap is a key rather than a SIGINT, and nothing is echoed."""

import os
import termios
import time
import unittest

from door_harness import Visit, door_sys_lines

COOKED = termios.ECHO | termios.ICANON | termios.ISIG


class IdleRefresh(unittest.TestCase):
    def test_the_line_stays_raw_through_the_refresh(self):
        # Both ways a caller reaches the door share the one long wait: a pty that is the door's
        # standard input, output and controlling terminal (/FD), and a pty named by COM1.
        visits = {"host pty": Visit(None, sample="e2e/door-sys-crlf"),
                  "COM1": Visit(None, sample="e2e/door-sys-crlf")}
        try:
            callers = {"host pty": visits["host pty"].start_on_host_pty(), "COM1": visits["COM1"].start_on_pty()}
            before = {name: os.stat(v.path("DOOR.SYS")).st_mtime_ns for name, v in visits.items()}
            lines_before = len(door_sys_lines(visits["COM1"].read("DOOR.SYS")))
            prompt_at = {}
            deadline = time.time() + 30
            while len(prompt_at) < len(callers) and time.time() < deadline:
                for name, caller in callers.items():
                    caller.pump(0.02)
                    if name not in prompt_at and "What is your complaint" in caller.text():
                        prompt_at[name] = time.time()
            self.assertEqual(set(prompt_at), set(callers), "the question never came")

            cooked = {name: [] for name in callers}
            sent_ctrl_c = set()
            start = min(prompt_at.values())
            while time.time() < start + 62:
                for name, caller in callers.items():
                    caller.pump(0.02)
                    idle = time.time() - prompt_at[name]
                    if 40 <= idle <= 62:
                        lflag = termios.tcgetattr(caller.fd)[3]
                        if lflag & COOKED:
                            cooked[name].append(round(idle, 1))
                    if idle >= 51.5 and name not in sent_ctrl_c:
                        caller.send(b"\x03")  # inside the first refresh's two seconds
                        sent_ctrl_c.add(name)
                    self.assertIsNone(visits[name].proc.poll(), name + ": the door died in the refresh")

            for name, caller in callers.items():
                self.assertFalse(cooked[name], "%s: the host's cooked settings came back at %s s of silence"
                                 % (name, cooked[name][:1] + cooked[name][-1:]))
                self.assertNotIn(b"^C", caller.raw, name + ": the line echoed the caller's key")
                caller.send("c")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send("\r")
            for name, visit in visits.items():
                self.assertEqual(visit.wait_exit(), 0, name)
                self.assertGreater(os.stat(visit.path("DOOR.SYS")).st_mtime_ns, before[name], name + ": no write-back")
                self.assertEqual(len(door_sys_lines(visit.read("DOOR.SYS"))), lines_before)
        finally:
            for visit in visits.values():
                visit.close()


if __name__ == "__main__":
    unittest.main()
