"""The caller's whole screen: its size asked for and followed on the lines hosts use (a telnet
client that reports only when asked, Debian's own telnet on a pty, a pty that is the door's
controlling terminal and is resized), the pager's pages exactly the window on 24, 25 and 50 rows,
a plain caller's lines single-spaced, and the visit handing the terminal back with its attributes
reset."""

import fcntl
import os
import pty
import re
import shutil
import socket
import struct
import subprocess
import termios
import unittest

import pyte

from door_harness import Caller, Visit
from test_caller_scrolling import NUMBERED_LINES
from test_telnet_hosts import DO, ECHO, SGA, TelnetCaller, door_env, tcp_pair


def telnet_door(visit, client_socket, accepted):
    visit.proc = subprocess.Popen([NUMBERED_LINES, "door.cfg", "/TELNET"], cwd=visit.dir, env=door_env(),
                                  stdin=accepted, stdout=accepted, stderr=subprocess.DEVNULL, start_new_session=True)
    accepted.close()
    visit._keep.append(client_socket)


def sized(caller, rows):
    """The caller's terminal made `rows` tall; the door learns it from the cursor report."""
    caller.screen = pyte.Screen(80, rows)
    caller.stream = pyte.Stream(caller.screen)
    return caller


def ask_size(caller, size):
    caller.send("s")
    caller.wait_for("Screen %s" % size)


class SizeFollowed(unittest.TestCase):
    def visit(self):
        v = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(v.close)
        return v

    def test_a_client_that_reports_only_when_asked(self):
        v = self.visit()
        client, accepted = tcp_pair()
        # Debian's telnet: no offer of its own; it answers DO NAWS with WILL NAWS and its size.
        caller = TelnetCaller(client, window=(80, 50), rows=50)
        telnet_door(v, client, accepted)
        v.caller = caller
        caller.wait_for("Line 40")
        self.assertIn((DO, NAWS_OPTION), caller.commands)
        ask_size(caller, "80 x 50")
        # A window of 50 rows holds every line: nothing scrolled away.
        self.assertEqual(caller.row(1).rstrip(), "Line 01")
        caller.resize(100, 30)
        ask_size(caller, "100 x 30")
        caller.send("x")
        self.assertEqual(v.wait_exit(), 0)

    @unittest.skipUnless(shutil.which("telnet"), "Debian's telnet client is not installed")
    def test_debians_telnet_on_a_pty_reports_and_follows_a_resize(self):
        v = self.visit()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        master, slave = pty.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        client = subprocess.Popen(["telnet", "127.0.0.1", str(listener.getsockname()[1])], stdin=slave, stdout=slave,
                                  stderr=slave, preexec_fn=own_terminal, env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        self.addCleanup(lambda: (client.poll() is None and client.kill(), client.wait()))
        accepted, _ = listener.accept()
        listener.close()
        telnet_door(v, master, accepted)
        caller = v.caller = Caller(master, rows=50)
        caller.wait_for("Line 40")
        ask_size(caller, "80 x 50")
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.killpg(client.pid, 28)  # SIGWINCH, as the terminal's resize sends it
        ask_size(caller, "100 x 30")
        caller.send("x")
        self.assertEqual(v.wait_exit(), 0)

    def test_a_host_pty_resized_mid_visit(self):
        v = self.visit()
        caller = v.start_on_host_pty(program=NUMBERED_LINES, rows=50)
        caller.wait_for("Line 40")
        ask_size(caller, "80 x 50")
        caller.send("w")  # a door may write on any row the caller has
        caller.wait_for("Row 30 here")
        self.assertEqual(caller.row(30).rstrip(), "Row 30 here")
        fcntl.ioctl(caller.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        ask_size(caller, "100 x 30")
        caller.send("x")
        self.assertEqual(v.wait_exit(), 0)


NAWS_OPTION = 31


class WholeWindow(unittest.TestCase):
    def test_every_paged_line_is_on_screen_at_some_more(self):
        for rows in (24, 25, 50):
            with self.subTest(rows=rows):
                v = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(v.close)
                caller = sized(v.start_on_socket(program=NUMBERED_LINES), rows)
                caller.wait_for("Line 40")
                caller.send("p")
                seen, pages = set(), []
                while True:
                    caller.wait_for("More \\(Y/n/=\\)|Paged to the end")
                    caller.drain(0.1)
                    page = {int(m) for m in re.findall(r"Paged (\d+)", caller.text())}
                    seen |= page
                    if "Paged to the end" in caller.text():
                        break
                    pages.append(len(page))
                    caller.send("\r")
                    caller.wait_for("Paged %d\\b" % (max(page) + 1))
                self.assertEqual(seen, set(range(1, 101)))
                self.assertEqual(pages[0], rows - 2)  # the window less the prompt's row
                if rows == 50:
                    self.assertGreaterEqual(min(pages), 45)
                caller.send("x")
                self.assertEqual(v.wait_exit(), 0)

    def test_a_plain_caller_is_single_spaced(self):
        v = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(v.close)
        caller = sized(v.start_on_socket(program=NUMBERED_LINES, answer_query=False), 24)
        caller.wait_for("Line 40")
        caller.drain(0.3)
        numbers = [int(r[5:7]) for r in caller.screen.display if r.startswith("Line ")]
        self.assertEqual(numbers, list(range(numbers[0], 41)), "\n".join(caller.screen.display))
        self.assertEqual(len(numbers), 24)
        caller.send("x")
        self.assertEqual(v.wait_exit(), 0)

    def test_the_last_colour_sent_is_a_reset(self):
        v = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(v.close)
        caller = v.start_on_socket()
        caller.wait_for("What is your complaint")
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(v.wait_exit(), 0)
        caller.drain(0.3)
        self.assertEqual(re.findall(rb"\x1b\[[0-9;]*m", caller.raw)[-1], b"\x1b[0m")


if __name__ == "__main__":
    unittest.main()
