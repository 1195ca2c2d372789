"""A sysop on another terminal (tmux) takes a headless node's console with --watch while a caller
(a pty played by a terminal emulator) is in the door."""

import glob
import os
import subprocess
import tempfile
import time
import unittest

from door_harness import DATA, HRRMPH, Tmux, Visit, door_sys_lines, require, run_directory

NODE = 4  # DOOR.SYS line 4 of the sample


def second_status_row(rows):
    """The status rows are the last two of the frame, under a text window as tall as the caller's."""
    return next(i for i, row in enumerate(rows) if "HOME=Help" in row)


def minutes_left(rows):
    return int(rows[second_status_row(rows)][69:73])


class Watch(unittest.TestCase):
    def setUp(self):
        self.run_dir = tempfile.mkdtemp(prefix="hrrmph-run-")
        self.env = {"XDG_RUNTIME_DIR": self.run_dir}
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        # The sysop's shell: says on which terminal it ran.
        shell = self.visit.path("shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\ntty > %s\n" % self.visit.path("shell-tty"))
        os.chmod(shell, 0o755)
        self.caller = self.visit.start_on_pty(env=dict(self.env, COMSPEC=shell))
        self.tmux = None

    def tearDown(self):
        if self.tmux:
            self.tmux.close()
        self.visit.close()
        subprocess.call(["rm", "-rf", self.run_dir])

    def socket_path(self):
        return os.path.join(self.run_dir, "hrrmph", "node%d-%d.sock" % (NODE, self.visit.proc.pid))

    # Root's watcher also lists the nodes in every other user's run directory, and in root's
    # shared one other tests' doors may be node 4 as well: the tests name their door's process.
    def wait_for_socket(self):
        deadline = time.time() + 20
        while not os.path.exists(self.socket_path()):
            self.assertLess(time.time(), deadline, "the node never offered its console")
            self.caller.pump(0.1)

    def test_list_attach_give_time_chat_detach(self):
        caller = self.caller
        caller.wait_for("What is your complaint")
        self.wait_for_socket()
        listed = subprocess.run([HRRMPH, "--watch"], env=dict(os.environ, **self.env), capture_output=True, text=True)
        self.assertRegex(listed.stdout, r"\n\s*%d\s+Morgan Reyes\s+\d+ min\s+%d\n" % (NODE, self.visit.proc.pid))
        # The node's console on this terminal: the caller's screen and both status rows.
        sysop = self.tmux = Tmux("%s --watch %d %d" % (HRRMPH, NODE, self.visit.proc.pid), self.visit.dir, env=self.env,
                                 width=80, height=30)
        sysop.wait_for(r"HOME=Help\s+\d+ \d\d:\d\d")
        sysop.wait_for("What is your complaint")
        console = sysop.rows()
        self.assertIn("Morgan Reyes", console[second_status_row(console) - 1])
        before = minutes_left(console)

        sysop.keys("Up")
        sysop.wait_for(r"%4d \d\d:\d\d\s*\n" % (before + 5))

        sysop.keys("F10")
        caller.wait_for("Sysop CHAT active at \\d\\d:\\d\\d")
        caller.send("hello sysop\r")
        sysop.wait_for("hello sysop")
        sysop.keys("hi caller", "Enter")
        caller.wait_for("hi caller")
        sysop.keys("Escape")
        caller.wait_for("Sysop CHAT ended at")
        caller.wait_for("Press \\(ENTER\\)")
        caller.send("\r")
        caller.wait_for("What is your complaint")

        # F5's shell runs on the watcher's terminal.
        sysop.keys("F5")
        caller.wait_for("I'm back. Thanks for waiting!")
        caller.send("\r")
        caller.wait_for("What is your complaint")
        pane_tty = subprocess.check_output(["tmux", "-S", sysop.socket, "display-message", "-p", "-t", sysop.name,
                                            "#{pane_tty}"]).decode().strip()
        self.assertEqual(self.visit.read("shell-tty").decode().strip(), pane_tty)

        sysop.keys("C-]")
        sysop.wait_for("Detached from node %d" % NODE)
        self.assertEqual(sysop.exit_code(), 0)
        self.assertIsNone(self.visit.proc.poll())  # the node goes on, headless

        caller.send("A")
        caller.wait_for("Press \\(ENTER\\)")
        caller.send("\r")
        self.assertEqual(self.visit.wait_exit(), 0)
        self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))
        lines = door_sys_lines(self.visit.read("DOOR.SYS"))
        self.assertGreaterEqual(int(lines[18]), 23 + 5 - 2)
        self.assertFalse(os.path.exists(self.socket_path()))  # gone with the node

    def test_last_screen_after_detaching_keeps_the_legends_arrows(self):
        self.caller.wait_for("What is your complaint")
        self.wait_for_socket()
        # 24 rows: the console shows one of the legend's two rows, and the whole last screen that
        # it leaves behind scrolls up under the detach message.
        sysop = self.tmux = Tmux("%s --watch %d %d" % (HRRMPH, NODE, self.visit.proc.pid), self.visit.dir, env=self.env,
                                 width=80, height=24)
        sysop.wait_for("What is your complaint")
        sysop.keys("Home")
        sysop.wait_for("F3=Print")
        sysop.keys("C-]")
        sysop.wait_for("Detached from node %d" % NODE)
        legend = [row for row in sysop.rows() if "= Add Time" in row]
        self.assertEqual(len(legend), 1, sysop.capture())
        self.assertRegex(legend[0], "\u2191 = Add Time +\u2193 = Subtract Time +\u2192 = Add Level +\u2190 = Subtract Level")

    def test_only_the_doors_user_may_watch(self):
        self.caller.wait_for("What is your complaint")
        self.wait_for_socket()
        nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        knock = ("import socket,sys\ns=socket.socket(socket.AF_UNIX)\n"
                 "try:\n s.connect(sys.argv[1])\nexcept OSError as e:\n print('denied', e.errno); sys.exit()\n"
                 # A refusing door may have written its word and closed before the request lands.
                 "try:\n s.sendall(b'list\\n')\nexcept BrokenPipeError:\n pass\n"
                 "print(s.recv(200).decode().strip())\n")
        # The run directory keeps other users out ...
        got = subprocess.run(nobody + ["/usr/bin/python3", "-c", knock, self.socket_path()], capture_output=True, text=True)
        self.assertTrue(got.stdout.startswith("denied 13"), got.stdout + got.stderr)  # EACCES: there, and closed
        # ... and the door asks who knocks even when the permissions would let them in.
        for path in (self.run_dir, os.path.dirname(self.socket_path())):
            os.chmod(path, 0o711)
        os.chmod(self.socket_path(), 0o666)
        got = subprocess.run(nobody + ["/usr/bin/python3", "-c", knock, self.socket_path()], capture_output=True, text=True)
        self.assertTrue(got.stdout.startswith("refused"), got.stdout + got.stderr)
        self.assertNotIn("Morgan", got.stdout)
        got = subprocess.run(nobody + [HRRMPH, "--watch", str(NODE)], env=dict(os.environ, XDG_RUNTIME_DIR=run_directory("nobody")),
                             capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertNotEqual(got.returncode, 0)
        self.assertNotIn(b"refused", self.caller.raw)

    def test_stale_socket_of_a_dead_node_is_cleaned_up(self):
        self.wait_for_socket()
        self.visit.proc.kill()
        self.visit.proc.wait()
        self.assertTrue(os.path.exists(self.socket_path()))
        listed = subprocess.run([HRRMPH, "--watch"], env=dict(os.environ, **self.env), capture_output=True, text=True)
        self.assertEqual(listed.returncode, 0)
        self.assertFalse(os.path.exists(self.socket_path()))



class NodesWithoutANumber(unittest.TestCase):
    """DORINFO1.DEF carries no node number: every door started with one is node 1."""

    def setUp(self):
        self.run_dir = tempfile.mkdtemp(prefix="hrrmph-run-")
        self.env = {"XDG_RUNTIME_DIR": self.run_dir}
        self.addCleanup(subprocess.call, ["rm", "-rf", self.run_dir])

    def node(self, first, last):
        with open(os.path.join(DATA, "e2e", "dorinfo-bare-rate", "DORINFO4.DEF"), "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[6], lines[7] = first, last
        visit = Visit({"DORINFO1.DEF": b"\r\n".join(lines),
                       "door.cfg": b"DORINFO1.DEF\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n"})
        self.addCleanup(visit.close)
        caller = visit.start_on_pty(env=self.env)
        caller.wait_for("What is your complaint")
        return visit, caller

    def sockets(self):
        return sorted(glob.glob(os.path.join(self.run_dir, "hrrmph", "node1-*.sock")))

    def watch(self, *words):
        return subprocess.run([HRRMPH, "--watch", *words], env=dict(os.environ, **self.env), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL)

    def attach(self, visit, pid, name):
        sysop = Tmux("%s --watch 1 %d" % (HRRMPH, pid), visit.dir, env=self.env, width=80, height=26)
        self.addCleanup(sysop.close)
        sysop.wait_for("What is your complaint")
        sysop.wait_for("HOME=Help")
        rows = sysop.rows()
        self.assertIn(name, rows[second_status_row(rows) - 1])
        sysop.keys("C-]")
        sysop.wait_for("Detached from node 1")

    def test_two_nodes_one_listed_watched_and_ended_apart(self):
        first, first_caller = self.node(b"Morgan", b"Reyes")
        second, second_caller = self.node(b"Pat", b"Quinn")
        deadline = time.time() + 20
        while len(self.sockets()) < 2:
            self.assertLess(time.time(), deadline, "both nodes never offered their consoles")
            first_caller.pump(0.1)
            second_caller.pump(0.1)
        listed = self.watch().stdout
        self.assertRegex(listed, r"\n\s+1\s+Morgan Reyes\s+\d+ min\s+%d\n" % first.proc.pid)
        self.assertRegex(listed, r"\n\s+1\s+Pat Quinn\s+\d+ min\s+%d\n" % second.proc.pid)
        # A node number that two doors share needs the process too.
        ambiguous = self.watch("1")
        self.assertEqual(ambiguous.returncode, 1)
        self.assertIn("more than one process", ambiguous.stderr)
        self.attach(first, first.proc.pid, "Morgan Reyes")
        self.attach(second, second.proc.pid, "Pat Quinn")

        # Either ending takes only its own socket.
        kept = [p for p in self.sockets() if p.endswith("-%d.sock" % second.proc.pid)]
        first_caller.send("c")
        first_caller.wait_for("Press \\(ENTER\\) to Continue")
        first_caller.send("\r")
        self.assertEqual(first.wait_exit(), 0)
        self.assertEqual(self.sockets(), kept)
        listed = self.watch().stdout
        self.assertRegex(listed, r"\n\s+1\s+Pat Quinn\s+\d+ min\s+%d\n" % second.proc.pid)
        self.assertNotRegex(listed, r"\s%d\n" % first.proc.pid)
        second_caller.send("c")
        second_caller.wait_for("Press \\(ENTER\\) to Continue")
        second_caller.send("\r")
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(self.sockets(), [])


if __name__ == "__main__":
    require("nobody", "tmux", *(["namespace"] if os.geteuid() == 0 else []))
    unittest.main()
