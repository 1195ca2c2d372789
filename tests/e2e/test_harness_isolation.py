"""The harness keeps tests apart: each door has a run directory of its own (owned by the user it
runs as), a test's folder goes when the test ends, pass or fail, with the processes it started,
and a machine that cannot run the door as nobody is named in one line."""

import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from door_harness import AS_NOBODY, HRRMPH, Visit, require

NODE = 4  # DOOR.SYS line 4 of the sample
HERE = os.path.dirname(os.path.abspath(__file__))


def wait_until(condition, caller, what, timeout=20):
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            raise AssertionError(what)
        caller.pump(0.1)


class RunDirectories(unittest.TestCase):
    def test_two_doors_of_one_node_each_offer_their_console(self):
        root_visit = Visit(None, sample="e2e/door-sys-crlf")
        other_visit = Visit(None, sample="e2e/door-sys-crlf")
        visits = [root_visit, other_visit]
        try:
            # One after the other: a caller that is not read meanwhile would miss the door's probe.
            callers = [root_visit.start_on_pty()]
            callers[0].wait_for("What is your complaint")
            if os.geteuid() == 0:
                os.chmod(other_visit.dir, 0o777)
                for name in os.listdir(other_visit.dir):
                    os.chmod(other_visit.path(name), 0o666)
                callers.append(other_visit.start_on_socket(prefix=AS_NOBODY))
            else:
                callers.append(other_visit.start_on_socket())
            callers[1].wait_for("What is your complaint")
            for visit, caller in zip(visits, callers):
                wait_until(lambda: os.path.exists(visit.socket_path(NODE)), caller, "a node never offered its console")
                # (Root's listing shows other users' nodes of the machine too; its own come first.)
                self.assertRegex(visit.watch().stdout, r"\n\s*%d\s+Morgan Reyes" % NODE)
            found = os.stat(other_visit.run_dir)
            self.assertEqual(stat.S_IMODE(found.st_mode), 0o700)
            self.assertEqual(found.st_uid, pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else os.geteuid())
            self.assertNotEqual(root_visit.run_dir, other_visit.run_dir)
        finally:
            for visit in visits:
                visit.close()
        for visit in visits:
            self.assertFalse(os.path.exists(visit.run_dir))
            self.assertFalse(os.path.exists(visit.dir))


class TestFolders(unittest.TestCase):
    """run_e2e.py around a test that leaves files and a process behind and fails."""

    SCRIPT = ("import os, subprocess, sys, tempfile\n"
              "open(sys.argv[1], 'w').write(tempfile.gettempdir())\n"
              "tempfile.mkdtemp(prefix='hrrmph-e2e-')\n"
              "p = subprocess.Popen(['sleep', '300'], start_new_session=True)\n"
              "open(sys.argv[1] + '.pid', 'w').write(str(p.pid))\n"
              "sys.exit(3)\n")

    def run_left_behind(self, **env):
        outside = tempfile.mkdtemp(prefix="outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        script = os.path.join(outside, "leaves_things.py")
        with open(script, "w") as f:
            f.write(self.SCRIPT)
        note = os.path.join(outside, "note")
        code = subprocess.call([sys.executable, os.path.join(HERE, "run_e2e.py"), outside, script, note],
                               env=dict(os.environ, TMPDIR=outside, **env), stderr=subprocess.DEVNULL)
        self.assertEqual(code, 3)  # the test's own verdict
        with open(note) as f:
            folder = f.read()
        with open(note + ".pid") as f:
            pid = int(f.read())
        self.assertTrue(folder.startswith(outside + "/"), folder)
        return outside, folder, pid

    def test_folder_and_processes_go_when_the_test_fails(self):
        outside, folder, pid = self.run_left_behind()
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(os.path.exists("/proc/%d" % pid) and open("/proc/%d/stat" % pid).read().split()[2] != "Z")
        checked = subprocess.run([sys.executable, os.path.join(HERE, "run_e2e.py"), outside, "--leftovers"],
                                 env=dict(os.environ, TMPDIR=outside), capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    def test_kept_on_request_and_then_reported(self):
        outside, folder, _ = self.run_left_behind(HRRMPH_KEEP_TEST_DIRS="1")
        self.assertTrue(os.path.isdir(folder))
        checked = subprocess.run([sys.executable, os.path.join(HERE, "run_e2e.py"), outside, "--leftovers"],
                                 env=dict(os.environ, TMPDIR=outside), capture_output=True, text=True)
        self.assertEqual(checked.returncode, 1)
        self.assertIn("left in the temporary folder by the suite: %s (of leaves_things.py)" % folder, checked.stdout)


class MachineChecks(unittest.TestCase):
    def test_a_build_nobody_cannot_reach_is_named_in_one_line(self):
        if os.geteuid() != 0:
            self.skipTest("only root runs the door as nobody")
        closed = tempfile.mkdtemp(prefix="closed-")
        self.addCleanup(shutil.rmtree, closed, True)
        os.chmod(closed, 0o700)
        door = os.path.join(closed, "build", "hrrmph")
        os.makedirs(os.path.dirname(door))
        shutil.copy(HRRMPH, door)
        got = subprocess.run([sys.executable, "-c", "import door_harness; door_harness.require('nobody')"],
                             cwd=HERE, env=dict(os.environ, HRRMPH=door), capture_output=True, text=True)
        self.assertEqual(got.returncode, 1)
        self.assertEqual(got.stderr.count("\n"), 1, got.stderr)
        self.assertIn("user nobody cannot reach the built door %s: %s (mode 0o700) is closed to it" % (door, closed),
                      got.stderr)


if __name__ == "__main__":
    unittest.main()
