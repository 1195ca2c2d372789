"""A caller's visit with each PCBoard kind of host (PCBOARD.SYS alone, and USERS.SYS beside it),
the caller on a pseudo-terminal, comparing the host's record files before and after."""

import os
import struct
import subprocess
import unittest

from door_harness import HRRMPH, Visit

PASSWORDS = (b"hunter2-demo", b"HUNTER2-DEMO")


def changed_offsets(old, new):
    return {i for i, (a, b) in enumerate(zip(old, new)) if a != b}


class PcboardVisit(unittest.TestCase):
    def setUp(self):
        self.visit = None

    def tearDown(self):
        if self.visit:
            self.visit.close()

    def visit_with(self, sample, names):
        self.visit = Visit(None, sample="e2e/" + sample)
        before = {name: self.visit.read(name) for name in names}
        caller = self.visit.start_on_pty()
        caller.wait_for("What is your complaint")
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        for password in PASSWORDS:
            self.assertNotIn(password, caller.raw)
        after = {name: self.visit.read(name) for name in names}
        for name in names:
            self.assertEqual(len(after[name]), len(before[name]), name)
        return before, after

    def check_pcboard_sys(self, old, new):
        # Minutes used (54) and minutes left (109) are the door's to change; the tail stays.
        self.assertLessEqual(changed_offsets(old, new), {54, 55, 109, 110})
        minutes_left = struct.unpack_from("<h", new, 109)[0]
        self.assertGreaterEqual(minutes_left, 0)
        self.assertLessEqual(minutes_left, struct.unpack_from("<h", old, 109)[0])

    def test_pcboard_sys_host(self):
        before, after = self.visit_with("pcboard-144-byte", ["PCBOARD.SYS", "USERS"])
        self.check_pcboard_sys(before["PCBOARD.SYS"], after["PCBOARD.SYS"])
        # The caller's record goes back exactly as the host wrote it; nobody else's is touched.
        self.assertEqual(after["USERS"], before["USERS"])

    def test_users_sys_host(self):
        before, after = self.visit_with("users-sys-1520-alias", ["USERS.SYS", "PCBOARD.SYS", "USERS"])
        self.check_pcboard_sys(before["PCBOARD.SYS"], after["PCBOARD.SYS"])
        old, new = before["USERS.SYS"], after["USERS.SYS"]
        # The "door ran" byte, the time of the visit, and the alias blank-filled instead of NULs.
        self.assertLessEqual(changed_offsets(old, new), {39} | set(range(134, 140)) | set(range(259, 285)))
        self.assertEqual(new[39], 1)
        self.assertEqual(new[259:285], b"TIDEWATER" + b" " * 17)
        self.assertEqual(new[222:224], old[222:224])  # the 2025 expiry keeps its day number
        self.assertEqual(new[285:], old[285:])
        self.assertEqual(after["USERS"][:800], before["USERS"][:800])

    def test_check_with_an_interrupted_set_says_so_and_changes_nothing(self):
        # A set a killed door left: its journal in the node's folder, as the door writes it, with a
        # new PCBOARD.SYS to land.
        self.visit = Visit(None, sample="e2e/pcboard-144-byte")
        node = os.stat(self.visit.dir)
        old = self.visit.read("PCBOARD.SYS")
        new = old.replace(b"MORGAN REYES", b"MORGAN REYEZ")
        target = os.path.realpath(self.visit.path("PCBOARD.SYS")).encode()
        journal = self.visit.path(".tessera-set-999999")
        with open(journal, "wb") as f:
            f.write(b"tessera write-back set 2\n%d %d\n" % (node.st_dev, node.st_ino) +
                    b"-1 %d %d %d %d\n" % (node.st_dev, node.st_ino, len(target), len(new)) + target + new +
                    b"\nend\n")
        os.chmod(journal, 0o600)
        names = sorted(os.listdir(self.visit.dir))
        checked = subprocess.run([HRRMPH, "--check", "door.cfg"], cwd=self.visit.dir, capture_output=True,
                                 text=True, timeout=20)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn(".tessera-set-999999: a write-back set a kill interrupted", checked.stderr)
        self.assertEqual(self.visit.read("PCBOARD.SYS"), old)
        self.assertEqual(sorted(os.listdir(self.visit.dir)), names)
        # The premise: the journal is one a visit takes, and lands, before it reads the file.
        caller = self.visit.start_on_pty()
        caller.wait_for("What is your complaint")
        self.assertFalse(os.path.exists(journal))
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)

if __name__ == "__main__":
    unittest.main()
