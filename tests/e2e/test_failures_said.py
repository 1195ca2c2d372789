"""What a sysop setting a door up sees when something is wrong: one "hrrmph: <what>: <why>" line on
standard error (never on the caller's line), an exit status that means something, and --check, a
dry run that changes nothing. Also where the error log goes and what it refuses to be."""

import os
import pty
import select
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from door_harness import DATA, HRRMPH, Tmux, Visit, shlex_quote

AS_NOBODY = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups")
CONFIG = "DOOR.SYS\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n"


def node(files=None):
    """A node folder with the sample DOOR.SYS and its configuration file."""
    return Visit(files, sample="e2e/door-sys-crlf")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def bad_port(visit):
    """DOOR.SYS whose port line names neither a port nor a local logon."""
    lines = visit.read("DOOR.SYS").split(b"\r\n")
    lines[0] = b"XYZ:"
    with open(visit.path("DOOR.SYS"), "wb") as f:
        f.write(b"\r\n".join(lines))


def run(args, cwd, prefix=(), **kwargs):
    return subprocess.run([*prefix, HRRMPH, *args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30, **kwargs)


class FailingStarts(unittest.TestCase):
    """The starts a new sysop gets wrong, each with the file and the reason it names."""

    CASES = [
        # name, arguments, how to break the node, what the line must say
        ("alone", [], None, r"hrrmph: No Configuration file has been specified!"),
        ("missing configuration", ["nosuch.cfg"], None, r"hrrmph: nosuch\.cfg: file not found \(error 53\)"),
        ("unknown format", ["door.cfg"], lambda v: write(v.path("door.cfg"), CONFIG.replace("DOOR.SYS", "NOSUCH.DAT")),
         r"hrrmph: NOSUCH\.DAT: Configuration error!"),
        ("bad port line", ["door.cfg"], bad_port, r"hrrmph: \S*DOOR\.SYS: illegal function call \(error 5 at \d+\)"),
    ]

    def setUp(self):
        self.visits, self.panes = [], []

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        for visit in self.visits:
            visit.close()

    def prepared(self, breaker):
        visit = node()
        self.visits.append(visit)
        if breaker:
            breaker(visit)
        return visit

    def test_each_says_one_line_at_the_shell_exits_1_and_logs(self):
        # All at once: each start-up failure waits a few seconds before it ends.
        for name, args, breaker, said in self.CASES:
            visit = self.prepared(breaker)
            command = " ".join([shlex_quote(HRRMPH)] + args)
            self.panes.append(Tmux(command, visit.dir, width=80, height=24))
        for (name, args, breaker, said), visit, pane in zip(self.CASES, self.visits, self.panes):
            with self.subTest(name):
                self.assertEqual(pane.exit_code(), 1)
                screen = pane.capture()
                told = [row for row in screen.split("\n") if row.startswith("hrrmph:")]
                self.assertEqual(len(told), 1, screen)
                self.assertRegex(told[0], said)
                logged = visit.read("TESSRA.ERR").decode("latin-1").split("\r\n")
                self.assertEqual(len(logged), 2, logged)  # one line and its end, as before
                self.assertRegex(logged[0], r"^Tessera: .* ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d$")

    def test_check_says_why_and_exits_1(self):
        for name, args, breaker, said in self.CASES:
            with self.subTest(name):
                visit = self.prepared(breaker)
                result = run(["--check", *args] if args else ["--check", "nothing.cfg"], visit.dir)
                self.assertEqual(result.returncode, 1 if args else 1)
                if args:
                    self.assertRegex(result.stderr.decode(), "^" + said)
                self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))

    def test_command_line_it_cannot_parse_exits_2(self):
        for args in (["--frobnicate", "/FD"], ["--check"]):
            with self.subTest(args=args):
                visit = self.prepared(None)
                result = run(args, visit.dir)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr.decode(), r"^hrrmph: ")
                self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))


class Check(unittest.TestCase):
    def setUp(self):
        self.visit = node()

    def tearDown(self):
        self.visit.close()

    def test_example_node_is_described_and_left_untouched(self):
        example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "node")
        for name in os.listdir(example):
            shutil.copy(os.path.join(example, name), self.visit.dir)
        before = self.visit.read("DOOR.SYS")
        result = run(["--check", "door.cfg", "/FD"], self.visit.dir)
        out = result.stdout.decode()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("caller: Test Caller, node 1", out)
        self.assertIn("DOOR.SYS (DOOR.SYS)", out)
        self.assertIn("caller's line: standard input and output (/FD)", out)
        screens = os.environ.get("SCREENS_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "screens"))
        self.assertIn("screen HRRMPH.ANS: " + os.path.join(os.path.realpath(screens), "HRRMPH.ANS"), out)
        self.assertIn("A visit would start.", out)
        self.assertEqual(self.visit.read("DOOR.SYS"), before)
        self.assertEqual(sorted(os.listdir(self.visit.dir)), ["DOOR.SYS", "door.cfg"])

    def test_text_from_outside_is_shown_escaped_on_standard_error(self):
        with open(self.visit.path("door.cfg"), "wb") as f:
            f.write(CONFIG.replace("DOOR.SYS", "NO\x1b]0;owned\x07\x1b[2J.DAT").encode())
        for args in (["door.cfg"], ["--check", "door.cfg"]):
            with self.subTest(args=args):
                result = run(args, self.visit.dir)
                self.assertEqual(result.returncode, 1)
                self.assertNotIn(b"\x1b", result.stderr)
                self.assertIn(b"hrrmph: NO\\x1b]0;owned\\x07\\x1b[2J.DAT: Configuration error!", result.stderr)

    def test_help_and_version_fail_on_a_full_standard_output(self):
        for option in ("--help", "--version"):
            with self.subTest(option):
                with open("/dev/full", "wb") as full:
                    code = subprocess.call([HRRMPH, option], stdout=full, stderr=subprocess.DEVNULL)
                self.assertNotEqual(code, 0)


def run_on_pty(args, cwd, stderr_too=True):
    """The door with one pty as standard input and output (and standard error, unless told not
    to): its exit status and everything it wrote there."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([HRRMPH, *args], cwd=cwd, stdin=slave, stdout=slave,
                            stderr=slave if stderr_too else subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    got = b""
    deadline = time.time() + 30
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if not chunk and proc.poll() is not None:
                break
            got += chunk
        elif proc.poll() is not None:
            break
    os.close(master)
    return proc.wait(5), got


class CallerLine(unittest.TestCase):
    def test_fd_on_a_pty_that_is_also_standard_error_gets_no_error_text(self):
        visit = node()
        self.addCleanup(visit.close)
        code, got = run_on_pty(["nosuch.cfg", "/FD"], visit.dir)
        self.assertEqual(code, 1)
        self.assertNotIn(b"hrrmph:", got)
        self.assertNotIn(b"not found", got.lower())
        self.assertIn(b"ERROR #  53 ", visit.read("TESSRA.ERR"))

    def test_a_socket_on_standard_error_is_a_callers_line(self):
        """A host that hands a connection over may leave it on standard error too, or a socket of
        its own there: either may reach a caller, so the start-up line goes to the logs only."""
        for name, caller_on_stdio in (("socket on standard error only", False), ("another socket than the caller's", True)):
            with self.subTest(name):
                visit = node()
                self.addCleanup(visit.close)
                caller, door_side = socket.socketpair()
                error_ours, error_theirs = socket.socketpair()
                stdio = door_side if caller_on_stdio else subprocess.DEVNULL
                proc = subprocess.Popen([HRRMPH, "nosuch.cfg", "/FD"], cwd=visit.dir, stdin=stdio, stdout=stdio,
                                        stderr=error_theirs, start_new_session=True)
                door_side.close()
                error_theirs.close()
                self.assertEqual(proc.wait(30), 1)
                error_ours.settimeout(5)
                said = b""
                while chunk := error_ours.recv(65536):
                    said += chunk
                caller.close()
                error_ours.close()
                self.assertEqual(said, b"")
                self.assertIn(b"ERROR #  53 ", visit.read("TESSRA.ERR"))

    def test_visits_that_ran_to_an_end_exit_0(self):
        for ending in ("answer", "wrong answer", "carrier loss"):
            with self.subTest(ending):
                visit = node()
                self.addCleanup(visit.close)
                caller = visit.start_on_socket()
                caller.wait_for("What is your complaint")
                if ending == "answer":
                    caller.send("c")
                    caller.wait_for("Press \\(ENTER\\) to Continue")
                    caller.send("\r")
                elif ending == "wrong answer":
                    caller.send("z")
                else:
                    visit._keep.pop().close()  # the caller hangs up
                    visit.caller = None
                self.assertEqual(visit.wait_exit(), 0)


class ExitStatus(unittest.TestCase):
    """What a host's script or a sysop's --check learns from the status: a visit that never had a
    caller is no success."""

    def test_a_line_that_never_opened_ends_with_1_and_names_the_device(self):
        visit = node()
        self.addCleanup(visit.close)
        missing = os.path.join(visit.dir, "no-such-tty")
        result = run(["door.cfg"], visit.dir, env=dict(os.environ, COM1=missing, XDG_RUNTIME_DIR=visit.dir))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(("COM1 (%s)" % missing).encode(), visit.read("TESSRA.ERR"))

    def test_check_of_a_visit_that_would_end_at_once_exits_1(self):
        # PCBOARD.SYS without a connect rate: the host started the door with nobody on the line.
        visit = Visit(None, sample="e2e/pcboard-144-byte")
        self.addCleanup(visit.close)
        record = bytearray(visit.read("PCBOARD.SYS"))
        record[18:23] = b"     "
        with open(visit.path("PCBOARD.SYS"), "wb") as f:
            f.write(record)
        result = run(["--check", "door.cfg"], visit.dir)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(b"PCBOARD.SYS: no caller: a visit would end at once", result.stderr)
        self.assertNotIn(b"A visit would start", result.stdout)
        self.assertEqual(bytes(record), visit.read("PCBOARD.SYS"))

    def test_check_of_local_under_fd_draws_no_console_on_the_terminal(self):
        """LOCAL /FD plays the visit to whoever is on standard input and output: the terminal it
        runs on is the caller's, never the sysop's console."""
        visit = node()
        self.addCleanup(visit.close)
        for args, console in ((["LOCAL", "/FD"], "sysop console: none"),
                              (["LOCAL"], "sysop console: drawn on this terminal")):
            with self.subTest(args=args):
                code, got = run_on_pty(["--check", *args], visit.dir, stderr_too=False)
                self.assertEqual(code, 0, got)
                self.assertIn(console.encode(), got)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to play another user")
class ErrorLogPlace(unittest.TestCase):
    def setUp(self):
        self.visit = node()
        self.visit.read("DOOR.SYS")
        self.addCleanup(self.visit.close)

    def test_planted_link_and_fifo_are_refused_without_appending_or_hanging(self):
        # Another user owns the node's folder and plants TESSRA.ERR; the door runs as root.
        os.chown(self.visit.dir, 65534, 65534)
        secret_dir = tempfile.mkdtemp(prefix="hrrmph-secret-")
        self.addCleanup(shutil.rmtree, secret_dir, True)
        secret = os.path.join(secret_dir, "shadow")
        with open(secret, "wb") as f:
            f.write(b"root only\n")
        os.chmod(secret, 0o600)
        os.remove(self.visit.path("DOOR.SYS"))  # error 53: a line for the log
        for planted in ("link", "fifo"):
            with self.subTest(planted):
                log = self.visit.path("TESSRA.ERR")
                if os.path.lexists(log):
                    os.remove(log)
                subprocess.check_call([*AS_NOBODY, "sh", "-c",
                                       ("ln -s %s %s" if planted == "link" else "mkfifo %s%s") %
                                       ((secret, log) if planted == "link" else ("", log))])
                result = run(["door.cfg"], self.visit.dir)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"TESSRA.ERR could not be written", result.stderr)
                with open(secret, "rb") as f:
                    self.assertEqual(f.read(), b"root only\n")
                self.assertTrue(stat.S_ISLNK(os.lstat(log).st_mode) if planted == "link" else
                                stat.S_ISFIFO(os.lstat(log).st_mode))

    def test_folder_not_the_sysops_logs_beside_the_configuration_and_check_says_so(self):
        os.chmod(self.visit.dir, 0o755)
        for name in os.listdir(self.visit.dir):
            os.chown(self.visit.path(name), 65534, 65534)
        os.chown(self.visit.dir, 65534, 65534)
        started_in = tempfile.mkdtemp(prefix="hrrmph-root-")  # root's, not writable by nobody
        self.addCleanup(shutil.rmtree, started_in, True)
        os.chmod(started_in, 0o755)
        os.chmod(os.path.dirname(self.visit.dir), os.stat(os.path.dirname(self.visit.dir)).st_mode)
        config = self.visit.path("door.cfg")
        write(config, CONFIG.replace("DOOR.SYS", self.visit.path("DOOR.SYS")))
        check = run(["--check", config, "/FD"], started_in, prefix=AS_NOBODY)
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertIn("errors logged to: %s and the system log (the working directory %s is not owned by the door's user)"
                      % (self.visit.path("TESSRA.ERR"), started_in), check.stdout.decode())
        # A system folder, even one the door's user owns, is no place for a log either.
        check = run(["--check", config], "/usr/bin")
        self.assertIn("(the working directory /usr/bin is a system folder)", check.stdout.decode())
        os.remove(self.visit.path("DOOR.SYS"))
        result = run([config, "/FD"], started_in, prefix=AS_NOBODY)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"ERROR #  53 ", self.visit.read("TESSRA.ERR"))
        self.assertEqual(os.listdir(started_in), [])


class OwnName(unittest.TestCase):
    """A door built on the kit says its own name, not Harrumph's."""

    @unittest.skipUnless("ONELINERS" in os.environ, "run under ctest, which names the example door")
    def test_example_door_names_itself(self):
        door = os.environ["ONELINERS"]
        self.assertTrue(os.access(door, os.X_OK), "the example door is not where the build puts it: %s" % door)
        where = tempfile.mkdtemp(prefix="hrrmph-own-")
        self.addCleanup(shutil.rmtree, where, True)
        result = subprocess.run([door, "nosuch.cfg"], cwd=where, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(), r"^oneliners: nosuch\.cfg: file not found \(error 53\)\n$")
        version = subprocess.run([door, "--version"], capture_output=True, timeout=10)
        self.assertEqual(version.stdout.decode(), "oneliners (One-Liners) v1.0\n")
        self.assertIn("oneliners --check", subprocess.run([door, "--help"], capture_output=True).stdout.decode())


if __name__ == "__main__":
    unittest.main()
