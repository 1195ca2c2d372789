"""The caller's line as hosts hand it over: which side speaks telnet first, what a DOOR32.SYS
handle may name, and a telnet client that floods the door with requests and reads nothing."""

import os
import re
import socket
import subprocess
import time
import unittest

from door_harness import HRRMPH, SysopConsole
from test_telnet_hosts import (AYT, BINARY, CONFIG, DO, DONT, DOOR32, ECHO, IAC, SB, SE, WILL, WONT, TelnetCaller,
                               VisitCase, door_env, start_door32, tcp_pair)

HINT = "; add /FD if the caller is on standard input and output"
NAWS_100_30 = bytes([IAC, SB, 31, 0, 100, 0, 30, IAC, SE])


def write_door32(visit, handle, comm_type="2"):
    lines = list(DOOR32)
    lines[0], lines[1] = comm_type, str(handle)
    with open(visit.path("DOOR32.SYS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(visit.path("door.cfg"), "w") as f:
        f.write(CONFIG)


def rss_kib(pid):
    """The door's resident memory; 0 once it has ended (a zombie has none)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            found = re.search(r"VmRSS:\s+(\d+)", f.read())
    except FileNotFoundError:
        return 0
    return int(found.group(1)) if found else 0


class FdSocket:
    """A pty's master as TelnetCaller expects a socket."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd


def play_to_the_end(test, visit, caller):
    caller.wait_for("What is your complaint")
    caller.send("c")
    caller.wait_for("Press \\(ENTER\\) to Continue")
    caller.send("\r")
    test.assertEqual(visit.wait_exit(), 0)


def bare_crs_without_nul(data):
    return [m.start() for m in re.finditer(rb"\r(?![\n\x00])", data)]


class TelnetLine(VisitCase):
    def log(self, v):
        return v.read("TESSRA.ERR").decode("latin-1") if os.path.exists(v.path("TESSRA.ERR")) else ""

    def test_a_client_flooding_requests_and_reading_nothing_keeps_memory_flat_and_is_given_up_on(self):
        v = self.visit()
        caller, _ = start_door32(v)
        caller.wait_for("What is your complaint")
        caller.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        caller.sock.setblocking(False)
        at_question = rss_kib(v.proc.pid)
        pairs = bytes([IAC, DO, ECHO, IAC, DONT, ECHO]) * 2000
        flooded, peak, deadline = 0, at_question, time.time() + 30
        while v.proc.poll() is None and time.time() < deadline:
            try:
                flooded += caller.sock.send(pairs)
            except BlockingIOError:
                time.sleep(0.02)
            peak = max(peak, rss_kib(v.proc.pid))
        self.assertIsNotNone(v.proc.poll(), "the door still runs with a client that takes no answer")
        self.assertGreater(flooded, 100000)
        self.assertLess(peak - at_question, 2048, "VmRSS grew from %d KiB to %d KiB" % (at_question, peak))

    def test_a_door32_handle_that_is_the_doors_own_console_is_refused(self):
        v = self.visit()
        write_door32(v, 3)  # the console below is opened on 3 and 4; the host left nothing there
        console = SysopConsole(v.dir)
        try:
            door = console.start_door(["door.cfg"], v.dir, env={"SYSOP_CONSOLE": console.tty})
            self.assertEqual(door.wait(20), 1)
            self.assertIn("DOOR32.SYS line 2: handle 3 is the door's own, not one the host handed over" + HINT,
                          self.log(v))
            self.assertNotIn("\x1b[6n", console.capture())
        finally:
            console.close()

    def test_door32_handle_minus_one_is_standard_input_and_output_under_fd(self):
        v = self.visit()
        write_door32(v, -1)
        caller = v.start_on_host_pty(args=("door.cfg", "/FD"))
        play_to_the_end(self, v, caller)
        self.assertNotIn(bytes([IAC]), caller.raw)  # /FD alone is no telnet, whatever line 1 says
        self.assertEqual(self.log(v), "")

        v = self.visit()
        write_door32(v, -1)
        caller = v.start_on_host_pty(args=("door.cfg",), prefix=("sh", "-c", 'exec "$@" 2>stderr.txt', "sh"))
        started = time.time()
        self.assertEqual(v.wait_exit(), 1)
        self.assertLess(time.time() - started, 10)
        self.assertIn("DOOR32.SYS line 2: handle -1 is not an open descriptor" + HINT, self.log(v))
        # Standard error, which a host keeps in its log, says it too.
        said = v.read("stderr.txt")
        self.assertEqual(said.count(b"\n"), 1, said)
        self.assertTrue(said.startswith(b"hrrmph: "), said)
        self.assertIn(b"DOOR32.SYS line 2: handle -1 is not an open descriptor", said)
        self.assertEqual(self.log(v).count("\n"), 1, self.log(v))

    def test_a_type_2_socket_behind_a_relay_gets_no_negotiation_of_the_doors(self):
        # The host's listener, and socat between it and the caller, passing every byte through.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        relay_port = socket.socket()
        relay_port.bind(("127.0.0.1", 0))
        port = relay_port.getsockname()[1]
        relay_port.close()
        relay = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
                                  "TCP:127.0.0.1:%d" % listener.getsockname()[1]],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 10
            while True:
                try:
                    client = socket.create_connection(("127.0.0.1", port))
                    break
                except ConnectionRefusedError:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.05)
            listener.settimeout(10)
            accepted, _ = listener.accept()
            v = self.visit()
            write_door32(v, accepted.fileno())
            devnull = open(os.devnull, "r+b")
            v.proc = subprocess.Popen([HRRMPH, "door.cfg"], cwd=v.dir, env=door_env(), stdin=devnull, stdout=devnull,
                                      stderr=devnull, pass_fds=[accepted.fileno()], start_new_session=True)
            v._keep += [devnull, client, accepted]
            caller = TelnetCaller(client)
            v.caller = caller
            caller.wait_for("What is your complaint")
            self.assertEqual(caller.commands, [])
            self.assertTrue(caller.raw.startswith(b"\x0c\x1b[6n"), caller.raw[:20])  # the detection comes first
            self.assertNotIn(bytes([IAC]), caller.raw)
            caller.send("c")
            caller.wait_for("Press \\(ENTER\\) to Continue")
            caller.send("\r")
            self.assertEqual(v.wait_exit(), 0)
        finally:
            relay.kill()
            relay.wait()
            listener.close()

    def test_telnet_through_a_pty_is_stripped_and_answered_but_never_started(self):
        v = self.visit(sample="e2e/door-sys-crlf")
        caller = v.start_on_host_pty(args=("door.cfg", "/TELNET"))
        caller = TelnetCaller(FdSocket(caller.fd))
        v.caller = caller
        caller.wait_for("What is your complaint")
        at_question = caller.text()
        caller.send_raw(NAWS_100_30 + bytes([IAC, AYT]))
        # A request of the client's is answered, and that answer shows every command before it
        # has been read: the screen has not moved.
        caller.send_raw(bytes([IAC, DO, 3]))
        deadline = time.time() + 10
        while (WILL, 3) not in caller.commands and time.time() < deadline:
            caller.pump(0.1)
        self.assertEqual(caller.commands, [(WILL, 3)])
        self.assertEqual(caller.text(), at_question)
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(v.wait_exit(), 0)
        self.assertEqual(caller.commands, [(WILL, 3)])
        self.assertEqual(bare_crs_without_nul(caller.raw), [])

    def test_a_client_that_refuses_binary_gets_cr_nul(self):
        class RefusesBinary(TelnetCaller):
            def _command(self, command, option):
                if option == BINARY and command in (WILL, DO):
                    self.commands.append((command, option))
                    self.send_raw(bytes([IAC, DONT if command == WILL else WONT, BINARY]))
                    return
                super()._command(command, option)

        v = self.visit({"ANSWERC.ANS": b"\x1b[0mTYPED OVER\rRETYPED\r\n"}, sample="e2e/door-sys-crlf")
        client, accepted = tcp_pair()
        caller = RefusesBinary(client)
        v.proc = subprocess.Popen([HRRMPH, "door.cfg", "/TELNET"], cwd=v.dir, env=door_env(), stdin=accepted,
                                  stdout=accepted, stderr=subprocess.DEVNULL, start_new_session=True)
        accepted.close()
        v._keep.append(client)
        v.caller = caller
        caller.wait_for("What is your complaint")
        self.assertIn((WILL, BINARY), caller.commands)
        refused_at = len(caller.raw)
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(v.wait_exit(), 0)
        after = caller.raw[refused_at:]
        self.assertIn(b"TYPED OVER\r\x00RETYPED", after)
        self.assertEqual(bare_crs_without_nul(after), [])


if __name__ == "__main__":
    unittest.main()
