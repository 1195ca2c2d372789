"""One visit per host format with the caller on a pty: read at start-up, written back at the end."""

import os
import unittest

from door_harness import Visit, door_sys_lines

PASSWORDS = (b"hunter2-demo", b"HUNTER2-DEMO")

# sample folder, files the door writes back, expected line counts of text files after the visit
HOSTS = [
    ("callinfo-31-lines", {"callinfo.bbs": 36}),
    ("dorinfo-enigma-style", {"DORINFO4.DEF": 13}),
    ("sfdoors-39-lines", {"SFDOORS.DAT": 39}),
    ("tribbs-19-lines", {"TRIBBS.SYS": 19}),
    ("gtuser", {}),
    ("pcboard-144-byte", {"PCBOARD.SYS": None, "USERS": None}),
    ("users-sys-258-v1530", {"USERS.SYS": None, "PCBOARD.SYS": None, "USERS": None}),
    ("users-sys-1520-alias", {"USERS.SYS": None, "PCBOARD.SYS": None, "USERS": None}),
]


class OtherHosts(unittest.TestCase):
    def visit_with(self, sample, written):
        visit = Visit(None, sample="e2e/" + sample)
        try:
            names = [n for n in os.listdir(visit.dir) if n != "door.cfg"]
            before = {n: visit.read(n) for n in names}
            caller = visit.start_on_pty()
            caller.wait_for("What is your complaint")
            caller.send("e")
            caller.wait_for("Press \\(ENTER\\)")
            caller.send("\r")
            self.assertEqual(visit.wait_exit(), 0)
            self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")), sample)
            for secret in PASSWORDS:
                self.assertNotIn(secret, caller.raw)
            for name in names:
                after = visit.read(name)
                if name not in written:
                    self.assertEqual(after, before[name], "%s: %s must stay as the host wrote it" % (sample, name))
                    continue
                if written[name] is None:
                    self.assertEqual(len(after), len(before[name]), "%s: %s keeps its length" % (sample, name))
                else:
                    lines = door_sys_lines(after)
                    if lines and lines[-1] == b"":
                        lines = lines[:-1]
                    self.assertEqual(len(lines), written[name], "%s: %s" % (sample, name))
            return visit, before
        finally:
            visit.close()

    def test_each_host(self):
        for sample, written in HOSTS:
            with self.subTest(sample=sample):
                self.visit_with(sample, written)


if __name__ == "__main__":
    unittest.main()
