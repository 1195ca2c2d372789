"""Doors started the way today's hosts start them: one cooked pty as standard input, output and
controlling terminal, /FD, the door as an ordinary user. A WWIV host's CHAIN.TXT, and the node's
drop file named straight on the command line (one door entry for every node) in place of a
configuration file."""

import os
import shutil
import unittest

from door_harness import Visit, door_sys_lines

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []


def open_to_the_door(path):
    """The door runs as nobody when the suite runs as root: it must be able to write back."""
    for root, dirs, files in os.walk(path):
        os.chmod(root, 0o777)
        for name in files:
            os.chmod(os.path.join(root, name), 0o666)


def play(visit, args):
    """One caller's visit: a complaint, Enter at the pause, and the door's own exit."""
    open_to_the_door(visit.dir)
    caller = visit.start_on_host_pty(args, prefix=AS_NOBODY)
    caller.wait_for("What is your complaint")
    caller.send("d")
    caller.wait_for("Press \\(ENTER\\) to Continue")
    caller.send("\r")
    code = visit.wait_exit()
    return code, caller


class ChainTxtVisit(unittest.TestCase):
    def test_a_visit_from_chain_txt_leaves_it_byte_identical(self):
        visit = Visit(None, sample="e2e/chain-txt-telnet")
        try:
            before = visit.read("chain.txt")
            code, caller = play(visit, ("door.cfg", "/FD"))
            self.assertEqual(code, 0)
            self.assertEqual(visit.read("chain.txt"), before)
            self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))
        finally:
            visit.close()


class DropFileOnTheCommandLine(unittest.TestCase):
    """Each host file visited twice, from a configuration file and then named on the command line:
    the same write-back both times."""

    def visit_twice(self, sample, name, node_name):
        runs = []
        for named in (False, True):
            visit = Visit(None, sample="e2e/" + sample)
            try:
                os.mkdir(visit.path("node1"))
                shutil.move(visit.path(name), visit.path(os.path.join("node1", node_name)))
                drop = visit.path(os.path.join("node1", node_name))
                cfg = door_sys_lines(visit.read("door.cfg"))
                cfg[0] = drop.encode()
                with open(visit.path("door.cfg"), "wb") as f:
                    f.write(b"\r\n".join(cfg))
                before = visit.read(drop)
                code, caller = play(visit, (drop, "/FD") if named else ("door.cfg", "/FD"))
                self.assertEqual(code, 0)
                self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))
                runs.append((before, visit.read(drop), caller.raw))
            finally:
                visit.close()
        return runs

    def assert_same_write_back(self, runs, minutes_line=None):
        (before, from_cfg, _), (_, from_drop, _) = runs
        old, a, b = door_sys_lines(before), door_sys_lines(from_cfg), door_sys_lines(from_drop)
        self.assertEqual(len(a), len(b))
        for number, (x, y) in enumerate(zip(a, b), 1):
            if number == minutes_line:  # a minute may turn between the two visits
                self.assertLessEqual(abs(int(x) - int(y)), 1)
            else:
                self.assertEqual(x, y, "line %d" % number)
        if minutes_line:
            self.assertNotEqual(a, old)  # it was written back at all

    def test_door_sys(self):
        runs = self.visit_twice("door-sys-lf", "DOOR.SYS", "DOOR.SYS")
        self.assert_same_write_back(runs, minutes_line=19)

    def test_dorinfo1_def(self):
        runs = self.visit_twice("dorinfo-bare-rate", "DORINFO4.DEF", "DORINFO1.DEF")
        self.assert_same_write_back(runs, minutes_line=12)

    def test_door32_sys_is_left_as_the_host_wrote_it(self):
        door32 = b"0\r\n0\r\n38400\r\nHost BBS 2.1\r\n17\r\nMorgan Reyes\r\nGripey\r\n55\r\n23\r\n1\r\n1\r\n"
        visit = Visit({"door32.sys": door32})
        try:
            os.mkdir(visit.path("node1"))
            drop = visit.path("node1/door32.sys")
            shutil.move(visit.path("door32.sys"), drop)
            code, caller = play(visit, (drop, "/FD"))
            self.assertEqual(code, 0)
            self.assertEqual(visit.read(drop), door32)
        finally:
            visit.close()


if __name__ == "__main__":
    unittest.main()
