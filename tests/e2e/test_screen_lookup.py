"""The answer to a key reads its screen from where the visit found it: the door's screens are looked
up and opened together with the title, and the key goes to the disk for nothing but the file's
bytes (and a look at its size, so that an edit is shown)."""

import os
import re
import unittest

from door_harness import Visit, require

require("strace")


class ScreenLookup(unittest.TestCase):
    def test_the_answer_screen_is_opened_without_a_search(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        trace = visit.path("calls.trace")
        caller = visit.start_on_socket(prefix=["strace", "-f", "-qq", "-o", trace, "-e", "trace=%file,%desc"])
        caller.wait_for("What is your complaint")
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)
        with open(trace) as f:
            calls = [line.split(None, 1)[-1] for line in f]
        key = next(i for i, c in enumerate(calls) if c.startswith('read(0, "c"'))
        enter = next(i for i, c in enumerate(calls) if c.startswith('read(0, "\\r"'))
        before, answer = calls[:key], calls[key:enter]
        held = [c for c in before if c.startswith(("openat(", "openat2(")) and re.search(r"/ANSWERC\.ANS\"", c)]
        self.assertTrue(held, "not looked up with the title")
        searches = [c for c in answer if re.match(r"(new)?f?stat|statx|lstat|getdents|readlink|access", c)
                    and not re.match(r"newfstatat\(\d+, \"\"", c)]  # the opened file's own size
        opened = [c for c in answer if c.startswith(("openat(", "openat2("))]
        self.assertEqual(searches, [])
        # The key's read came back short: the line is empty, and nothing reads it again to be told.
        self.assertEqual([c for c in answer if c.startswith("read(0,") and "EAGAIN" in c], [])
        self.assertEqual(opened, [])
        fd = re.search(r"= (\d+)$", held[-1].strip()).group(1)
        self.assertTrue([c for c in answer if c.startswith("read(%s," % fd)], "the held screen is not what was read")


if __name__ == "__main__":
    unittest.main()
