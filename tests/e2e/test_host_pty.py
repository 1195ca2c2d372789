"""A door started the way Linux hosts start it: standard input, standard output and the controlling
terminal are one pseudo-terminal, and that terminal is the caller. The sysop's console must not
appear there, and the caller's function-key bytes must not reach the sysop's hot keys."""

import os
import unittest

from door_harness import Visit


class HostPty(unittest.TestCase):
    def test_caller_pty_is_never_the_console(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        try:
            before = visit.read("DOOR.SYS")
            caller = visit.start_on_host_pty()
            caller.wait_for("What is your complaint")
            caller.send(b"\x1b[15~")  # F5 from the caller's keyboard: a shell, were it a hot key
            caller.send(b"z")  # F5 was no answer; this is, and not A to H
            self.assertEqual(visit.wait_exit(), 0)
            self.assertNotIn(b"Sysop has exited to DOS", caller.raw)
            self.assertNotIn(b"HOME=Help", caller.raw)  # the status line stays on the sysop's side
            self.assertNotIn(b"\x1b[?1049h", caller.raw)  # no terminal library took the line over
            # "z" is not A to H, so the door ended at once and left the file.
            self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))
            self.assertEqual(visit.read("DOOR.SYS"), before)
        finally:
            visit.close()


if __name__ == "__main__":
    unittest.main()
