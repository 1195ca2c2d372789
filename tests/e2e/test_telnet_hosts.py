"""Today's hosts: the caller's TCP connection handed over through DOOR32.SYS (the socket inherited
across exec) or on standard input and output with /TELNET, the caller playing a telnet client."""

import fcntl
import os
import socket
import struct
import subprocess
import time
import unittest

from door_harness import HRRMPH, Caller, SysopConsole, Visit, door_sys_lines, run_directory

IAC, DONT, DO, WONT, WILL, SB, SE, NOP, AYT = 255, 254, 253, 252, 251, 250, 240, 241, 246
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
CONFIG = "DOOR32.SYS\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n"
# The caller of the DOOR.SYS sample, as a DOOR32.SYS host writes it; line 2 is filled in.
DOOR32 = ["2", None, "38400", "Host BBS 2.1", "17", "Morgan Reyes", "Gripey", "55", "23", "1", "4"]
# A screen file with a 0xFF byte (a CP437 blank) between two markers.
ANSWER_C = b"\x1b[0;1;33mA complaint \x1b[0mMARK\xffMARK noted.\r\n"


def window_size(width, height):
    body = struct.pack(">HH", width, height).replace(b"\xff", b"\xff\xff")
    return bytes([IAC, SB, NAWS]) + body + bytes([IAC, SE])


class TelnetCaller(Caller):
    """A telnet client: takes the door's commands out of what it sends, agrees to what a door may
    ask, refuses the rest, answers each request at most once, and ends lines with CR NUL. With
    `window` (columns, rows) it reports its size only once the door asks for it (DO NAWS), as
    Debian's telnet does, and again at each resize."""

    def __init__(self, sock, window=None, rows=25):
        super().__init__(sock.fileno(), rows=rows)
        self.sock = sock
        self.window = window
        self.data = b""  # what the door sent, telnet framing removed
        self.commands = []  # (command, option) the door sent, in order
        self.pending = b""
        self.agreed = set()

    def negotiate_at_once(self):
        self.send_raw(bytes([IAC, WILL, NAWS]) + window_size(80, 25) + bytes([IAC, WILL, TTYPE, IAC, DO, ECHO, IAC, DO, SGA]))
        self.agreed |= {(DO, ECHO), (DO, SGA), (WILL, NAWS)}  # a DO NAWS now only answers our offer

    def resize(self, columns, rows):
        """The client's window changes: its new size goes to the door, if the door asked for it."""
        self.window = (columns, rows)
        if (WILL, NAWS) in self.agreed:
            self.send_raw(window_size(columns, rows))

    def send_raw(self, data):
        os.write(self.fd, data)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        self.send_raw(data.replace(b"\xff", b"\xff\xff").replace(b"\r", b"\r\x00"))

    def take(self, chunk):
        data = self._strip(chunk)
        self.data += data
        super().take(data)

    def _strip(self, chunk):
        buf, out, i = self.pending + chunk, bytearray(), 0
        while i < len(buf):
            if buf[i] != IAC:
                out.append(buf[i])
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            c = buf[i + 1]
            if c == IAC:
                out.append(IAC)
                i += 2
            elif c in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    break
                self._command(c, buf[i + 2])
                i += 3
            elif c == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        self.pending = bytes(buf[i:])
        return bytes(out)

    def _command(self, command, option):
        self.commands.append((command, option))
        if command not in (WILL, DO):
            return
        yes, no = (DO, DONT) if command == WILL else (WILL, WONT)
        if (yes, option) in self.agreed:
            return
        if (command, option) == (DO, NAWS) and self.window:
            self.agreed.add((WILL, NAWS))
            self.send_raw(bytes([IAC, WILL, NAWS]) + window_size(*self.window))
        elif option in (BINARY, ECHO, SGA) and (command, option) != (DO, ECHO):
            self.agreed.add((yes, option))
            self.send_raw(bytes([IAC, yes, option]))
        else:
            self.send_raw(bytes([IAC, no, option]))


def tcp_pair():
    """A caller's connection on loopback: the client's end and the end the host accepted."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    accepted, _ = listener.accept()
    listener.close()
    return client, accepted


def door_env():
    env = dict(os.environ)
    env.pop("SYSOP_CONSOLE", None)
    env["XDG_RUNTIME_DIR"] = run_directory()  # each door a run directory of its own
    return env


def start_door32(visit, host_keeps_socket=True, program=None):
    """A host writing DOOR32.SYS: the accepted socket is inherited across exec, its number on line 2."""
    client, accepted = tcp_pair()
    lines = list(DOOR32)
    lines[1] = str(accepted.fileno())
    with open(visit.path("DOOR32.SYS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(visit.path("door.cfg"), "w") as f:
        f.write(CONFIG)
    caller = TelnetCaller(client)
    caller.negotiate_at_once()
    devnull = open(os.devnull, "r+b")
    visit.proc = subprocess.Popen([program or HRRMPH, "door.cfg"], cwd=visit.dir, env=door_env(), stdin=devnull,
                                  stdout=devnull, stderr=devnull, pass_fds=[accepted.fileno()], start_new_session=True)
    visit._keep += [devnull, client]
    if host_keeps_socket:
        visit._keep.append(accepted)
    else:
        accepted.close()
    visit.caller = caller
    return caller, accepted


def start_telnet_on_stdio(visit):
    """inetd, tcpserver or socat: the raw TCP socket is the door's standard input and output."""
    client, accepted = tcp_pair()
    caller = TelnetCaller(client)
    caller.negotiate_at_once()
    visit.proc = subprocess.Popen([HRRMPH, "door.cfg", "/TELNET"], cwd=visit.dir, env=door_env(), stdin=accepted,
                                  stdout=accepted, stderr=subprocess.DEVNULL, start_new_session=True)
    accepted.close()
    visit._keep.append(client)
    visit.caller = caller
    return caller


class VisitCase(unittest.TestCase):
    """Tests of visits, each in a folder of its own holding `files`, all closed at the end."""

    files = None

    def setUp(self):
        self.visits = []

    def tearDown(self):
        for v in self.visits:
            v.close()

    def visit(self, files=None, **kw):
        v = Visit(self.files if files is None else files, **kw)
        self.visits.append(v)
        return v


class TelnetHosts(VisitCase):
    files = {"ANSWERC.ANS": ANSWER_C}

    def play(self, caller, telnet):
        """The visit: the question, reports and commands that must pick nothing, then C and Enter."""
        caller.wait_for("What is your complaint")
        at_question = caller.text()
        if telnet:
            # Width 66 and 80 are "B" and "P", a terminal type starts with "X": none is an answer.
            caller.send_raw(window_size(66, 25))
            caller.send_raw(bytes([IAC, SB, TTYPE, 0]) + b"XTERM" + bytes([IAC, SE, IAC, NOP, IAC, AYT]))
            for piece in (bytes([IAC]), bytes([SB, NAWS, 0]), bytes([80, 0, 25, IAC]), bytes([SE])):
                caller.send_raw(piece)
                time.sleep(0.05)
            caller.drain(1.5)
            self.assertNotRegex(caller.text(), "Press \\(ENTER\\)")
            self.assertEqual(caller.text(), at_question)
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        return at_question

    def reference_over_door_sys(self):
        """The same visit over DOOR.SYS on standard input and output, no telnet."""
        v = self.visit(sample="e2e/door-sys-crlf")
        caller = v.start_on_socket()
        self.play(caller, telnet=False)
        self.assertEqual(v.wait_exit(), 0)
        return caller

    def check_negotiation(self, caller, door_speaks_first=True):
        sent = caller.commands
        if not door_speaks_first:
            # A host that hands its socket over has negotiated already: the door only answers
            # what the client asks (DO ECHO, DO SGA, WILL NAWS, WILL TTYPE), each once, and takes
            # the window size offered.
            self.assertEqual(sorted(sent), sorted([(WILL, ECHO), (WILL, SGA), (DO, NAWS), (DONT, TTYPE)]), sent)
            return
        for request in [(WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, SGA), (DO, BINARY), (DO, NAWS)]:
            self.assertEqual(sent.count(request), 1, (request, sent))
        self.assertNotIn((DONT, NAWS), sent)
        self.assertIn((DONT, TTYPE), sent)
        self.assertLess(len(sent), 12, sent)  # no negotiation loop

    def check_same_visit(self, caller, reference):
        self.assertEqual(caller.data, reference.raw)
        self.assertIn(b"MARK\xff\xffMARK", caller.raw)
        self.assertIn(b"MARK\xffMARK", reference.raw)
        self.assertNotIn(b"MARK\xff\xffMARK", reference.raw)

    def test_door32_sys_hands_over_the_socket(self):
        reference = self.reference_over_door_sys()
        v = self.visit()
        caller, host_socket = start_door32(v)
        before = v.read("DOOR32.SYS")
        self.play(caller, telnet=True)
        self.assertEqual(v.wait_exit(), 0)
        self.check_negotiation(caller, door_speaks_first=False)
        self.check_same_visit(caller, reference)
        self.assertEqual(v.read("DOOR32.SYS"), before)
        self.assertFalse(os.path.exists(v.path("TESSRA.ERR")))
        # The host gets its connection back as it was: blocking, open, and the caller still there.
        self.assertEqual(fcntl.fcntl(host_socket.fileno(), fcntl.F_GETFL) & os.O_NONBLOCK, 0)
        host_socket.sendall(b"Back at the board")
        caller.wait_for("Back at the board")
        caller.send("after")
        self.assertEqual(host_socket.recv(64), b"after")

    def test_telnet_on_standard_input_and_output(self):
        reference = self.reference_over_door_sys()
        v = self.visit(sample="e2e/door-sys-crlf")
        before = v.read("DOOR.SYS")
        caller = start_telnet_on_stdio(v)
        self.play(caller, telnet=True)
        self.assertEqual(v.wait_exit(), 0)
        self.check_negotiation(caller)
        self.check_same_visit(caller, reference)
        old, new = door_sys_lines(before), door_sys_lines(v.read("DOOR.SYS"))
        self.assertEqual(len(old), len(new))
        self.assertTrue({i + 1 for i, (a, b) in enumerate(zip(old, new)) if a != b} <= {17, 19}, new)

    def test_hang_up_mid_visit_ends_the_door(self):
        for start in (lambda v: start_door32(v)[0], start_telnet_on_stdio):
            v = self.visit(sample="e2e/door-sys-crlf")
            caller = start(v)
            caller.wait_for("What is your complaint")
            caller.sock.close()
            caller.closed = True
            started = time.time()
            self.assertEqual(v.wait_exit(), 0)
            self.assertLess(time.time() - started, 10)


# A host: it connects, writes DOOR32.SYS and execs the door with the socket inherited; the
# sysop's console is the terminal SYSOP_CONSOLE names.
HOST_IN_TMUX = """import os, socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.set_inheritable(True)
lines = %r
lines[1] = str(s.fileno())
open("DOOR32.SYS", "w", newline="").write("\\r\\n".join(lines) + "\\r\\n")
open("door.cfg", "w", newline="").write(%r)
os.execv(sys.argv[2], [sys.argv[2], "door.cfg"])
""" % (DOOR32, CONFIG)


class SysopShell(unittest.TestCase):
    def test_the_shell_of_f5_does_not_hold_the_callers_socket(self):
        v = Visit({"host.py": HOST_IN_TMUX, "shell.sh": "#!/bin/sh\nls -l /proc/$$/fd > fds.txt\nexit 0\n"})
        os.chmod(v.path("shell.sh"), 0o755)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        tmux = SysopConsole(v.dir)
        env = dict(os.environ, SYSOP_CONSOLE=tmux.tty, TERM="xterm-256color", LANG="C.UTF-8",
                   COMSPEC=v.path("shell.sh"))
        host = subprocess.Popen(["/usr/bin/python3", "host.py", str(listener.getsockname()[1]),
                                 os.path.abspath(HRRMPH)], cwd=v.dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            listener.settimeout(20)
            conn, _ = listener.accept()
            v._keep.append(conn)
            caller = TelnetCaller(conn)
            caller.wait_for("What is your complaint")
            tmux.wait_for("HOME=Help")
            tmux.keys("F5")
            deadline = time.time() + 20
            while not os.path.exists(v.path("fds.txt")) and time.time() < deadline:
                caller.pump(0.1)
            caller.wait_for("I'm back. Thanks for waiting!")
            with open(v.path("fds.txt")) as f:
                listing = f.read()
            self.assertIn("0 ->", listing)
            self.assertNotIn("socket:", listing)
            caller.send("\r")
            caller.wait_for("What is your complaint")
            caller.send("c")
            caller.wait_for("Press \\(ENTER\\) to Continue")
            caller.send("\r")
            self.assertEqual(host.wait(30), 0)
            self.assertEqual(v.read("DOOR32.SYS").split(b"\r\n")[5], b"Morgan Reyes")
        finally:
            if host.poll() is None:
                host.kill()
            tmux.close()
            listener.close()
            v.close()


if __name__ == "__main__":
    unittest.main()
