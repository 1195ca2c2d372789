"""The example door built on the public kit: a caller reads the wall, adds a line, and the drop
file comes back as after any visit. The kit also installs and builds a door from outside the tree."""

import os
import shutil
import subprocess
import tempfile
import unittest

from door_harness import Visit, door_sys_lines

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
        build, source = os.environ.get("BUILD_DIR"), os.environ.get("SOURCE_DIR")
        if not build or not source:
            self.skipTest("run under ctest")
        scratch = tempfile.mkdtemp(prefix="tessera-kit-")
        self.addCleanup(shutil.rmtree, scratch, True)
        prefix = os.path.join(scratch, "prefix")
        run = lambda *cmd, **kw: subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)
        run("cmake", "--install", build, "--prefix", prefix)
        self.assertTrue(os.path.exists(os.path.join(prefix, "include", "tessera", "tessera", "tessera.h")))

        example = os.path.join(source, "examples", "oneliners")
        run("cmake", "-S", example, "-B", os.path.join(scratch, "cmake-build"), "-G", "Ninja",
            "-DCMAKE_PREFIX_PATH=" + prefix)
        run("cmake", "--build", os.path.join(scratch, "cmake-build"))
        self.assertTrue(os.access(os.path.join(scratch, "cmake-build", "oneliners"), os.X_OK))

        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "tessera", env=env).stdout.split()
        binary = os.path.join(scratch, "pc-oneliners")
        run("g++", os.path.join(example, "oneliners.cpp"), "-o", binary, *flags)
        self.assertTrue(os.access(binary, os.X_OK))


if __name__ == "__main__":
    unittest.main()
