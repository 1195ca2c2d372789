"""Whatever the drop file says, a caller's line never becomes the sysop's console: no screen of
the console's, no hot key, no shell. The door is started as Linux hosts start it: an ordinary
user, on a pseudo-terminal left cooked that is its standard input, output and controlling
terminal."""

import fcntl
import os
import pty
import random
import select
import socket
import stat
import struct
import subprocess
import termios
import time
import unittest

from door_harness import HRRMPH, Caller, Visit, door_sys_lines, require, user_of

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
SHELL_PROBE = b"\x1b[15~echo PWNED-$((6*7))\r"  # F5, were it a hot key, then a command for the shell
CONSOLE_BYTES = [b"\x1b[?1049h", b"HOME=Help"]  # curses taking the line over; the status line


def open_to_nobody(visit):
    os.chmod(visit.dir, 0o777)
    for name in os.listdir(visit.dir):
        os.chmod(visit.path(name), 0o666)


def with_line_one(visit, line_one):
    lines = door_sys_lines(visit.read("DOOR.SYS"))
    lines[0] = line_one
    with open(visit.path("DOOR.SYS"), "wb") as f:
        f.write(b"\r\n".join(lines))


def start_on_host_pty(visit, args=("door.cfg", "/FD")):
    """The door as nobody, in a session of its own whose controlling terminal is the caller's pty."""
    open_to_nobody(visit)
    return visit.start_on_host_pty(args, prefix=AS_NOBODY)


class CallerNeverConsole(unittest.TestCase):
    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")

    def tearDown(self):
        self.visit.close()

    def assert_nothing_of_the_console(self, caller):
        caller.drain(1.5)
        for needle in CONSOLE_BYTES + [b"PWNED-42"]:
            self.assertNotIn(needle, caller.raw)

    def test_local_logon_under_fd_is_played_to_the_caller_without_hot_keys(self):
        for line_one in (b"COM0:", b"LOCAL"):
            with self.subTest(line_one=line_one):
                self.tearDown()
                self.setUp()
                with_line_one(self.visit, line_one)
                caller = start_on_host_pty(self.visit)
                caller.wait_for("What is your complaint")
                caller.send(SHELL_PROBE)  # "[" is the caller's answer: not A to H, so the door ends
                self.assertEqual(self.visit.wait_exit(), 0)
                self.assert_nothing_of_the_console(caller)
                self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))

    def test_port_line_that_is_no_port_and_no_local_logon_is_a_bad_drop_file(self):
        rng = random.Random(1996)
        for name, contents in (("a word", None), ("binary", bytes(rng.randrange(256) for _ in range(4096)))):
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if contents is None:
                    with_line_one(self.visit, b"TELNET")
                else:
                    with open(self.visit.path("DOOR.SYS"), "wb") as f:
                        f.write(contents)
                before = self.visit.read("DOOR.SYS")
                caller = start_on_host_pty(self.visit)
                caller.send(SHELL_PROBE)
                self.assertEqual(self.visit.wait_exit(), 1)
                self.assert_nothing_of_the_console(caller)
                self.assertNotIn(b"Error reading System File", caller.raw)  # the sysop's message only
                self.assertEqual(self.visit.read("DOOR.SYS"), before)
                self.assertIn(b"ERROR #  5  in Line 30 ", self.visit.read("TESSRA.ERR"))

    def test_hang_up_of_a_local_logon_under_fd_is_carrier_loss(self):
        with_line_one(self.visit, b"COM0:")
        caller = start_on_host_pty(self.visit)
        caller.wait_for("What is your complaint")
        os.close(caller.fd)
        caller.closed = True
        self.assertEqual(self.visit.wait_exit(timeout=20), 0)
        self.assertEqual(door_sys_lines(self.visit.read("DOOR.SYS"))[16], b"11-02-24")  # written back


class OwnTerminalHangUp(unittest.TestCase):
    def test_local_logon_on_its_own_terminal_ends_and_writes_back_when_it_hangs_up(self):
        # A pty that is no session's controlling terminal can only be the sysop's: the console.
        visit = Visit(None, sample="e2e/door-sys-crlf")
        try:
            with_line_one(visit, b"COM0:")
            open_to_nobody(visit)
            master, slave = pty.openpty()
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            e = visit.door_env({"TERM": "xterm", "LANG": "C.UTF-8"}, AS_NOBODY)
            visit.proc = subprocess.Popen(AS_NOBODY + [HRRMPH, "door.cfg"], cwd=visit.dir, env=e, stdin=slave,
                                          stdout=slave, stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(slave)
            sysop = Caller(master, answer_query=False, encoding="utf-8")
            visit.caller = sysop
            sysop.wait_for("HOME=Help")
            sysop.wait_for("What is your complaint")
            os.close(master)
            sysop.closed = True
            self.assertEqual(visit.wait_exit(timeout=20), 0)  # not held for the answer limit
            self.assertEqual(door_sys_lines(visit.read("DOOR.SYS"))[16], b"11-02-24")
        finally:
            visit.close()


def telnet_read(sock, until, timeout=20):
    """What the telnet server sends, every option it offers or asks for refused."""
    data, deadline = b"", time.time() + timeout
    while time.time() < deadline and until not in data:
        ready, _, _ = select.select([sock], [], [], 0.2)
        if not ready:
            continue
        chunk = sock.recv(65536)
        if not chunk:
            break
        i = 0
        while i < len(chunk):
            if chunk[i] == 0xFF and i + 2 < len(chunk) and chunk[i + 1] in (0xFB, 0xFC, 0xFD, 0xFE):
                verb, option = chunk[i + 1], chunk[i + 2]
                answer = 0xFE if verb in (0xFB, 0xFC) else 0xFC  # DONT for WILL/WONT, WONT for DO/DONT
                sock.sendall(bytes([0xFF, answer, option]))
                i += 3
                continue
            data += chunk[i:i + 1]
            i += 1
    return data


class TelnetServer(unittest.TestCase):
    def test_console_named_as_dev_tty_is_refused_under_the_telnet_server(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        server = None
        try:
            wrapper = visit.path("door.sh")
            with open(wrapper, "w") as f:
                # (telnetd hands its program an environment of its own: the run directory is set here.)
                f.write("#!/bin/sh\ncd %s || exit 1\nTERM=xterm SYSOP_CONSOLE=/dev/tty XDG_RUNTIME_DIR=%s exec %s %s door.cfg /FD\n"
                        % (visit.dir, visit.run_directory(user_of(AS_NOBODY)), " ".join(AS_NOBODY), HRRMPH))
            open_to_nobody(visit)
            os.chmod(wrapper, 0o755)
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            server = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
                                       "EXEC:/usr/sbin/telnetd -h -E %s,nofork" % wrapper],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            sock = None
            for _ in range(100):
                try:
                    sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                    break
                except OSError:
                    time.sleep(0.1)
            self.assertIsNotNone(sock, "telnet server never listened")
            seen = telnet_read(sock, b"\x1b[6n")
            sock.sendall(b"\x1b[1;1R")
            seen += telnet_read(sock, b"complaint")
            self.assertIn(b"complaint", seen)
            sock.sendall(SHELL_PROBE)
            seen += telnet_read(sock, b"PWNED-42", timeout=3)
            for needle in CONSOLE_BYTES + [b"PWNED-42"]:
                self.assertNotIn(needle, seen)
            # The door was asked for the console and refused it, rather than never asked.
            self.assertIn(b"SYSOP_CONSOLE /dev/tty: the caller's line, never the console", visit.read("TESSRA.ERR"))
            sock.close()
        finally:
            if server and server.poll() is None:
                os.killpg(server.pid, 9)
                server.wait()
            visit.close()


if __name__ == "__main__":
    require("nobody")
    unittest.main()
