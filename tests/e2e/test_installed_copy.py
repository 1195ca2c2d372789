"""A copy of the installed door in a host's own folder (/opt/maximus/doors/hrrmph/, WWIV's chains/)
shows the screens installed for the prefix it was built for, and a screen that is nowhere is one
line in the log. The install is real (cmake --install of this build), into its own prefix; the test
runs in a mount namespace of its own where that prefix and the source tree's screens are empty
file systems, so nothing of the machine's is touched and the build tree's copy cannot stand in."""

import ctypes
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from door_harness import Visit, require

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
BUILD_DIR = os.environ.get("BUILD_DIR", "")
SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
CLONE_NEWNS = 0x00020000


def install_prefix():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)


def private_mounts():
    """This process in a mount namespace of its own; False when the machine does not allow it."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return False
    if ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWNS) != 0:
        return False
    return subprocess.call(["mount", "--make-rprivate", "/"]) == 0


def empty_file_system(path):
    subprocess.check_call(["mount", "-t", "tmpfs", "-o", "mode=0755", "none", path])


READY = bool(BUILD_DIR and SOURCE_DIR) and private_mounts()


@unittest.skipUnless(READY, "needs root, a private mount namespace and ctest's BUILD_DIR")
class InstalledCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = install_prefix()
        empty_file_system(cls.prefix)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--component", "door"], check=True, capture_output=True)
        empty_file_system(os.path.join(SOURCE_DIR, "screens"))
        cls.installed = os.path.join(cls.prefix, "share", "hrrmph", "screens")
        # The copy README's host entries make: the installed program in the host's doors folder.
        cls.doors = tempfile.mkdtemp(prefix="opt-maximus-")
        os.chmod(cls.doors, 0o755)
        folder = os.path.join(cls.doors, "doors", "hrrmph")
        os.makedirs(folder)
        for path in (os.path.join(cls.doors, "doors"), folder):
            os.chmod(path, 0o755)
        cls.copy = os.path.join(folder, "hrrmph")
        shutil.copy2(os.path.join(cls.prefix, "bin", "hrrmph"), cls.copy)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.doors, ignore_errors=True)

    def visit(self, key, answer_shows=r"Press \(ENTER\) to Continue"):
        visit = Visit(None, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        os.chmod(visit.dir, 0o777)
        for name in os.listdir(visit.dir):
            os.chmod(visit.path(name), 0o666)
        caller = visit.start_on_host_pty(program=self.copy, prefix=AS_NOBODY)
        caller.wait_for("What is your complaint")
        title = caller.text()
        caller.send(key)
        caller.wait_for(answer_shows)
        answer = caller.text()
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)
        return visit, title, answer

    def test_the_copy_shows_the_installed_screens(self):
        visit, title, answer = self.visit("c")
        self.assertNotIn("File not found!", title)
        self.assertNotIn("File not found!", answer)
        self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))

    def test_a_screen_that_is_nowhere_is_one_line_in_the_log(self):
        answer_c = os.path.join(self.installed, "ANSWERC.ANS")
        kept = open(answer_c, "rb").read()
        os.remove(answer_c)
        self.addCleanup(lambda: open(answer_c, "wb").write(kept))
        visit, title, answer = self.visit("c", "File not found!")
        self.assertNotIn("File not found!", title)
        logged = visit.read("TESSRA.ERR").decode("latin-1")
        self.assertEqual(logged.count("\r\n"), 1, logged)
        self.assertIn("screen ANSWERC.ANS is in none of the working directory, %s" % self.installed, logged)


if __name__ == "__main__":
    require("nobody")
    unittest.main()
