"""The real telnet client, in tmux, reaching a loopback listener (socat) that starts the door with
/TELNET as an ordinary user: the client must go to character mode, let the cursor query through,
and show each key once."""

import os
import re
import shlex
import subprocess
import time
import unittest

from door_harness import HRRMPH, Tmux, Visit, door_sys_lines, require, free_port



class TelnetClient(unittest.TestCase):
    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")
        os.chmod(self.visit.dir, 0o777)
        for name in os.listdir(self.visit.dir):
            os.chmod(self.visit.path(name), 0o666)
        self.port = free_port()
        # socat splits EXEC's command at blanks itself: the door's exit code is kept by a script.
        with open(self.visit.path("door.sh"), "w") as f:
            f.write("#!/bin/sh\n%s door.cfg /TELNET\necho $? > door-exit\n" % shlex.quote(os.path.abspath(HRRMPH)))
        os.chmod(self.visit.path("door.sh"), 0o755)
        as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ./door.sh"
        env = self.visit.door_env(prefix=as_nobody.split())
        self.listener = subprocess.Popen(
            ["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % self.port, "EXEC:%s" % as_nobody],
            cwd=self.visit.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.log = self.visit.path("pane.log")
        self.tmux = None

    def tearDown(self):
        if self.tmux:
            self.tmux.close()
        if self.listener.poll() is None:
            self.listener.kill()
        self.listener.wait()
        self.visit.close()

    def listening(self):
        """Whether socat listens yet, read from the kernel so that no probe uses up its one connection."""
        with open("/proc/net/tcp") as f:
            return any(line.split()[1].endswith(":%04X" % self.port) and line.split()[3] == "0A"
                       for line in f.readlines()[1:])

    def start_client(self):
        deadline = time.time() + 20
        while not self.listening() and time.time() < deadline:
            time.sleep(0.05)
        # The client starts once the pane is piped to the log, so that the log holds all it shows.
        go = self.visit.path("go")
        self.tmux = Tmux("while [ ! -e %s ]; do sleep 0.05; done; telnet 127.0.0.1 %d" % (shlex.quote(go), self.port),
                         self.visit.dir)
        subprocess.check_call(["tmux", "-S", self.tmux.socket, "pipe-pane", "-t", self.tmux.name,
                               "cat >> %s" % shlex.quote(self.log)])
        open(go, "w").close()

    def logged_through(self, needle, timeout=10):
        """The pane's log once it holds needle: tmux shows a screen before its pipe has passed it on."""
        deadline = time.time() + timeout
        while True:
            with open(self.log, "rb") as f:
                shown = f.read()
            if needle in shown or time.time() > deadline:
                return shown
            time.sleep(0.05)

    def test_character_mode_ansi_and_one_echo_per_key(self):
        before = self.visit.read("DOOR.SYS")
        self.start_client()
        self.tmux.wait_for("What is your complaint", timeout=30)
        self.tmux.keys("c")  # no Enter: only a client in character mode sends it now
        self.tmux.wait_for("Press \\(ENTER\\) to Continue")
        shown = self.logged_through(b"Continue")
        after_question = shown[shown.index(b"What is your complaint?") + len(b"What is your complaint?"):]
        echo = after_question[:after_question.index(b"\x1b[2J")]
        self.assertEqual(re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", echo).strip().lower(), b"c")
        self.tmux.keys("Enter")
        self.tmux.wait_for("Connection closed by foreign host")
        with open(self.visit.path("door-exit")) as f:
            self.assertEqual(f.read().strip(), "0")
        old, new = door_sys_lines(before), door_sys_lines(self.visit.read("DOOR.SYS"))
        self.assertEqual(len(old), len(new))
        self.assertNotEqual(before, self.visit.read("DOOR.SYS"))  # written back by the door, as nobody
        self.assertNotIn("ANSI is required", self.tmux.capture())


if __name__ == "__main__":
    require("nobody", "socat", "telnet", "tmux")
    unittest.main()
