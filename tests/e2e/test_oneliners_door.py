"""The example door built on the public kit: a caller reads the wall, adds a line, and the drop
file comes back as after any visit. The kit also installs and builds a door from outside the tree."""

import os
import unittest

from door_harness import Visit, build_against_installed_kit, door_sys_lines

ONELINERS = os.environ.get("ONELINERS", os.path.join(os.path.dirname(__file__), "..", "..", "build", "examples",
                                                      "oneliners", "oneliners"))


class OnelinersVisit(unittest.TestCase):
    def test_caller_adds_a_line(self):
        visit = Visit({"ONELINER.TXT": "Pat Doe: first!\n"}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        before = visit.read("DOOR.SYS")
        written = os.stat(visit.path("DOOR.SYS")).st_mtime_ns
        caller = visit.start_on_socket(program=ONELINERS)
        caller.wait_for("Add a line to the wall")
        self.assertIn("Pat Doe: first!", caller.text())
        caller.send("y")
        caller.wait_for("> ")
        caller.send("Hello, wall\r")
        caller.wait_for("Thanks for stopping by")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertEqual(visit.read("ONELINER.TXT"), b"Pat Doe: first!\nMorgan Reyes: Hello, wall\n")
        self.assertIn("Morgan Reyes: Hello, wall", caller.text())
        old, new = door_sys_lines(before), door_sys_lines(after := visit.read("DOOR.SYS"))
        self.assertEqual(len(old), len(new))
        self.assertLessEqual(int(new[18]), int(old[18]))
        # Written back (same content, when no minute has passed), not left as the host wrote it.
        self.assertNotEqual(os.stat(visit.path("DOOR.SYS")).st_mtime_ns, written)


class InstalledKit(unittest.TestCase):
    """cmake --install, then a door built with find_package(Tessera) and one with pkg-config."""

    def test_door_builds_against_the_installed_kit(self):
        prefix = build_against_installed_kit(self, "oneliners")
        self.assertTrue(os.path.exists(os.path.join(prefix, "include", "tessera", "tessera", "tessera.h")))


if __name__ == "__main__":
    unittest.main()
