"""Doors on the kit side by side: Harrumph and the booth both running node 1 in one run
directory, each door's --watch listing its own node 1, and the command line
every door answers, the one-liners door's included."""

import os
import re
import subprocess
import time
import unittest

from door_harness import HRRMPH, Tmux, Visit, door_sys_lines, run_directory
from test_booth_door import BOOTH, start
from test_caller_keys import ONELINERS


def node_one(visit):
    """Makes the visit's caller node 1, as both hosts' nodes here are, with the local screen on
    (line 6), so a watcher sees what the caller sees."""
    lines = door_sys_lines(visit.read("DOOR.SYS"))
    lines[3] = b"1"
    lines[5] = b"Y"
    with open(visit.path("DOOR.SYS"), "wb") as f:
        f.write(b"\n".join(lines))


class TwoDoorsOnNodeOne(unittest.TestCase):
    def setUp(self):
        self.run_dir = run_directory()
        self.env = {"XDG_RUNTIME_DIR": self.run_dir}
        self.doors = {}
        for name, program in (("hrrmph", HRRMPH), ("booth", BOOTH)):
            visit = Visit(None, sample="e2e/door-sys-lf", run_dir=self.run_dir)
            self.addCleanup(visit.close)
            node_one(visit)
            caller = start(visit) if program == BOOTH else visit.start_on_socket()
            self.doors[name] = (program, visit, caller)
        self.doors["hrrmph"][2].wait_for("What is your complaint")
        self.doors["booth"][2].wait_for("Your choice: ")

    def socket_of(self, name):
        return os.path.join(self.run_dir, name, "node1-%d.sock" % self.doors[name][1].proc.pid)

    def test_each_doors_watch_lists_its_own_node(self):
        for name in ("hrrmph", "booth"):
            with self.subTest(door=name):
                program, visit, caller = self.doors[name]
                other = self.doors["booth" if name == "hrrmph" else "hrrmph"][1]
                while not os.path.exists(self.socket_of(name)):
                    self.assertTrue(caller.pump(0.05), "the door ended before offering its console")
                listed = subprocess.run([program, "--watch"], env=dict(os.environ, **self.env), capture_output=True,
                                        text=True, timeout=20)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertRegex(listed.stdout, r"\n\s*1\s+Morgan Reyes\s+\d+ min\s+%d\n" % visit.proc.pid)
                self.assertNotRegex(listed.stdout, r"\b%d\b" % other.proc.pid)

    def test_each_door_can_be_watched(self):
        for name, shown in (("hrrmph", "What is your complaint"), ("booth", "Your choice")):
            with self.subTest(door=name):
                program, visit, caller = self.doors[name]
                while not os.path.exists(self.socket_of(name)):
                    self.assertTrue(caller.pump(0.05), "the door ended before offering its console")
                sysop = Tmux("%s --watch 1 %d" % (program, visit.proc.pid), visit.dir, env=self.env, width=80, height=26)
                self.addCleanup(sysop.close)
                deadline = time.time() + 20
                while shown not in sysop.capture():
                    self.assertLess(time.time(), deadline, sysop.capture())
                    caller.pump(0.1)
                sysop.keys("C-]")
                sysop.wait_for("Detached from node 1")


class CommandLine(unittest.TestCase):
    def test_the_one_liners_door_answers_help_version_watch_and_check(self):
        run = lambda *args, **kw: subprocess.run([ONELINERS, *args], capture_output=True, text=True, timeout=20, **kw)
        self.assertIn("oneliners --watch [NODE]", run("--help").stdout)
        self.assertEqual(run("--version").stdout, "oneliners (One-Liners) v1.0\n")
        watch = run("--watch", env=dict(os.environ, XDG_RUNTIME_DIR=run_directory()))
        self.assertEqual(watch.returncode, 0, watch.stderr)
        visit = Visit({}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        checked = run("--check", "door.cfg", cwd=visit.dir)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertTrue(re.search(r"caller: Morgan Reyes, node 4", checked.stdout), checked.stdout)


if __name__ == "__main__":
    unittest.main()
