"""Plays a caller and a sysop against the real door: a pty or socket for the caller (with a real
terminal emulator for the caller's screen), tmux for the sysop's console.

Every door a Visit starts has a run directory of its own (XDG_RUNTIME_DIR, 0700, owned by the
door's user), so no two tests, and no test and a real node, meet through a watch socket; tests of
several nodes pass one run directory to each of them on purpose. Everything made here goes under
the temporary folder (which run_e2e.py makes private to each test) and is removed when the test
ends, unless HRRMPH_KEEP_TEST_DIRS=1."""

import atexit
import codecs
import pwd
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import sys
import time

import pyte

HRRMPH = os.environ.get("HRRMPH", os.path.join(os.path.dirname(__file__), "..", "..", "build", "hrrmph"))
DATA = os.environ.get("TEST_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "data"))
KEEP_TEST_DIRS = os.environ.get("HRRMPH_KEEP_TEST_DIRS") == "1"
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def remove_tree(path):
    """Removes what a test made, unless the run asks to keep it for debugging."""
    if path and not KEEP_TEST_DIRS:
        shutil.rmtree(path, ignore_errors=True)


_made = []  # run directories made outside a Visit, removed when the test process ends
atexit.register(lambda: [remove_tree(p) for p in _made])


def user_of(prefix):
    """The user a command prefix runs the door as (setpriv --reuid, runuser -u), or None for this
    process's own."""
    words = list(prefix)
    for i, word in enumerate(words):
        name = None
        if word.startswith("--reuid="):
            name = word.split("=", 1)[1]
        elif word in ("--reuid", "-u") and i + 1 < len(words) and os.path.basename(words[0]) in ("setpriv", "runuser"):
            name = words[i + 1]
        if name is not None:
            return pwd.getpwuid(int(name)) if name.isdigit() else pwd.getpwnam(name)
    return None


def run_directory(user=None):
    """A fresh run directory (what XDG_RUNTIME_DIR names) for doors of the given user (a name, a
    uid or a pwd entry; default this process's): 0700 and owned by that user, as the door
    requires, under this test's temporary folder."""
    path = tempfile.mkdtemp(prefix="run-")
    if user is not None:
        entry = user if isinstance(user, pwd.struct_passwd) else (
            pwd.getpwuid(user) if isinstance(user, int) else pwd.getpwnam(user))
        if entry.pw_uid != os.geteuid():
            os.chown(path, entry.pw_uid, entry.pw_gid)
    os.chmod(path, 0o700)
    _made.append(path)
    return path


def _script():
    return os.path.basename(sys.argv[0]) or "the test"


def machine_lacks(need):
    """Why this machine cannot give a test what it needs, or None: "nobody" (a user nobody that can
    run the built door and reach the temporary folder; checked when we are root, who runs doors as
    nobody), "root", "namespace" (a private mount namespace) or the name of a program."""
    if need == "root":
        return None if os.geteuid() == 0 else "needs root"
    if need == "namespace":
        if os.geteuid() != 0 or subprocess.call(["unshare", "-m", "true"], stderr=subprocess.DEVNULL) != 0:
            return "needs a private mount namespace (unshare -m as root)"
        return None
    if need == "nobody":
        if os.geteuid() != 0:
            return None
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            return "needs a user nobody to run the door as"
        if shutil.which("setpriv") is None:
            return "needs setpriv (util-linux) to run the door as nobody"
        for what, path in (("the built door", os.path.realpath(HRRMPH)), ("the temporary folder", tempfile.gettempdir())):
            if _nobody_can("-x", path):
                continue
            closed = path
            for parent in _ancestors(path):
                if not _nobody_can("-x", parent):
                    closed = parent
                    break
            mode = oct(os.stat(closed).st_mode & 0o777) if os.path.exists(closed) else "missing"
            return "user nobody cannot reach %s %s: %s (mode %s) is closed to it; put the checkout where every " \
                   "user may pass" % (what, path, closed, mode)
        return None
    return None if shutil.which(need) else "needs %s, which is not installed" % need


def _ancestors(path):
    parts = os.path.realpath(path).split("/")
    return ["/".join(parts[:i]) or "/" for i in range(1, len(parts) + 1)]


def _nobody_can(test, path):
    return subprocess.call([*AS_NOBODY, "/bin/sh", "-c", 'test %s "$1"' % test, "-", path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0


def require(*needs):
    """Ends the test at once, in one line, when the machine lacks what it needs (see machine_lacks);
    call it before the first test."""
    missing = [why for why in map(machine_lacks, needs) if why]
    if missing:
        sys.stderr.write("%s cannot run here: %s\n" % (_script(), "; ".join(missing)))
        sys.stderr.flush()
        os._exit(1)


_checked_users = set()


def _require_user(user):
    """A door about to run as another user: stop with one line if it could not even start."""
    if user is not None and user.pw_name == "nobody" and "nobody" not in _checked_users:
        _checked_users.add("nobody")
        require("nobody")


class Caller:
    """The caller's terminal: reads what the door sends, decoded as a terminal of the given encoding
    would, and answers each cursor-position query from its real cursor. answer_query is True (every
    query), False (none) or how many of the first queries are answered. `before` is what the
    screen showed when the door started, as a host's menu leaves it. rows is the terminal's height."""

    def __init__(self, fd, answer_query=True, encoding="cp437", before="", rows=25):
        self.fd = fd
        self.encoding = encoding
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.screen = pyte.Screen(80, rows)
        self.stream = pyte.Stream(self.screen)
        self.stream.feed(before)
        self.raw = b""
        self.answer_query = answer_query
        self.queries = 0
        self.closed = False

    def _answers(self):
        if self.answer_query is True or self.answer_query is False:
            return self.answer_query
        return self.queries <= self.answer_query

    def pump(self, timeout=0.1):
        """Reads what has arrived; returns False once the door has hung up."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.raw += data
        self.take(data)
        return True

    def take(self, data):
        """Shows what the door sent, answering each cursor-position query from the real cursor."""
        pieces = data.split(b"\x1b[6n")
        for i, piece in enumerate(pieces):
            self.stream.feed(self.decoder.decode(piece))
            if i + 1 < len(pieces):
                self.queries += 1
                if self._answers():
                    row = self.screen.cursor.y + 1
                    col = min(self.screen.cursor.x, self.screen.columns - 1) + 1
                    self.send(b"\x1b[%d;%dR" % (row, col))

    def send(self, data):
        if isinstance(data, str):
            data = data.encode(self.encoding)
        os.write(self.fd, data)

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        return self.screen.display[n - 1]

    def wait_for(self, pattern, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if re.search(pattern, self.text()):
                return True
            if not self.pump(0.1):
                break
        if re.search(pattern, self.text()):
            return True
        raise AssertionError("caller never saw %r; screen:\n%s" % (pattern, self.text()))

    def wait_for_bytes(self, needle, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline and needle not in self.raw:
            if not self.pump(0.1):
                break
        if needle not in self.raw:
            raise AssertionError("caller never received %r" % needle)

    def drain(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline and self.pump(0.05):
            pass


def cell(screen, row, col):
    """The pyte character at a 1-based row and column."""
    return screen.buffer[row - 1][col - 1]


class Visit:
    """A door run in a temporary directory holding the given files."""

    def __init__(self, files, cfg_lines=None, sample=None, run_dir=None):
        self.dir = tempfile.mkdtemp(prefix="hrrmph-e2e-")
        # A run directory given is shared on purpose (nodes that must see each other); otherwise
        # the door gets one of its own when it starts, owned by the user it runs as.
        self.run_dir = run_dir
        self._own_run_dir = False
        self.door_user = None  # a pwd entry once the door runs as another user
        if sample:
            src = os.path.join(DATA, sample)
            for name in os.listdir(src):
                shutil.copy(os.path.join(src, name), self.dir)
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode("latin-1"))
        if cfg_lines is not None:
            with open(os.path.join(self.dir, "door.cfg"), "wb") as f:
                f.write(("\r\n".join(cfg_lines) + "\r\n").encode("latin-1"))
        self.proc = None
        self.caller = None
        self._keep = []

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_directory(self, user=None):
        """The door's run directory, made for the given user (a pwd entry) on first use."""
        if self.run_dir is None:
            self.run_dir = run_directory(user)
            self._own_run_dir = True
        return self.run_dir

    def watch_env(self):
        """What a `--watch` of this visit's node needs: the same run directory."""
        return {"XDG_RUNTIME_DIR": self.run_directory()}

    def watch_prefix(self):
        """What runs a `--watch` as the door's user: root looks only in the machine's run
        directories for other users' nodes, never in a test's private one."""
        user = self.door_user
        if user is None or user.pw_uid == os.geteuid():
            return []
        return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]

    def watch(self, *args):
        """`hrrmph --watch` with these arguments, as the door's user and in its run directory."""
        return subprocess.run([*self.watch_prefix(), HRRMPH, "--watch", *args], env=dict(os.environ, **self.watch_env()),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def socket_path(self, node):
        """The watch socket of this visit's door as node `node` (named for the node and the
        door's process)."""
        pid = self.proc.pid if self.proc else 0
        return os.path.join(self.run_directory(), "hrrmph", "node%d-%d.sock" % (node, pid))

    def door_env(self, env=None, prefix=()):
        """The environment for a door of this visit run under prefix: no console, and its run
        directory (unless env names one)."""
        user = self.door_user = user_of(prefix)
        _require_user(user)
        e = dict(os.environ)
        e.pop("SYSOP_CONSOLE", None)
        if "XDG_RUNTIME_DIR" not in (env or {}):
            e["XDG_RUNTIME_DIR"] = self.run_directory(user)
        e.update(env or {})
        return e

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start_on_pty(self, args=("door.cfg",), env=None, answer_query=True, encoding="cp437", before=""):
        """The caller on a tty device: COM1 names the pty's slave; the door's own stdio is not a tty.
        The pty is left cooked, as every host leaves it: the door must set its own mode."""
        master, slave = pty.openpty()
        name = os.ttyname(slave)
        ports = {"COM%d" % n: name for n in range(1, 5)}  # whichever port the host's file names
        e = self.door_env(dict(ports, **(env or {})))
        devnull = open(os.devnull, "r+b")
        self._keep += [devnull, slave]
        self.proc = subprocess.Popen([HRRMPH, *args], cwd=self.dir, env=e, stdin=devnull, stdout=devnull,
                                     stderr=devnull, start_new_session=True)
        self.caller = Caller(master, answer_query, encoding, before)
        return self.caller

    def start_on_host_pty(self, args=("door.cfg", "/FD"), env=None, answer_query=True, encoding="cp437", prefix=(),
                          program=None, rows=25):
        """The door as Linux hosts start it: one cooked pty is its standard input, standard output
        and controlling terminal, and that terminal is the caller; prefix runs the door under
        another command (setpriv, say). The pty's window is 80 x rows, as the caller's screen."""
        master, slave = pty.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        e = self.door_env(dict({"TERM": "xterm", "LANG": "C.UTF-8"}, **(env or {})), prefix)
        self.proc = subprocess.Popen([*prefix, program or HRRMPH, *args], cwd=self.dir, env=e, stdin=slave, stdout=slave,
                                     stderr=subprocess.DEVNULL, preexec_fn=become_session_leader)
        os.close(slave)
        self._keep.append(master)
        self.caller = Caller(master, answer_query, encoding, rows=rows)
        return self.caller

    def start_on_socket(self, args=("door.cfg", "/FD"), env=None, answer_query=True, encoding="cp437", before="",
                        program=None, prefix=()):
        """The caller on standard input and output, as a host hands a connection over; prefix runs
        the door under another command (setpriv, say)."""
        ours, theirs = socket.socketpair()
        e = self.door_env(env, prefix)
        self.proc = subprocess.Popen([*prefix, program or HRRMPH, *args], cwd=self.dir, env=e, stdin=theirs, stdout=theirs,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        self._keep.append(ours)
        self.caller = Caller(ours.fileno(), answer_query, encoding, before)
        return self.caller

    def wait_exit(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.caller:
                self.caller.pump(0.05)
            code = self.proc.poll()
            if code is not None:
                return code
            if not self.caller:
                time.sleep(0.05)
        self.proc.kill()
        raise AssertionError("door did not end within %s s" % timeout)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for k in self._keep:
            try:
                k.close() if hasattr(k, "close") else os.close(k)
            except OSError:
                pass
        remove_tree(self.dir)
        if self._own_run_dir:
            remove_tree(self.run_dir)


class PumpThatStopsAtExit:
    """A host's pty pump as WWIV's is: it reads the door's output only while the door runs, does
    its other work (the caller's socket) after each wake before it reads, and stops for good the
    moment it sees the door has exited; what the door left unread is never read."""

    def __init__(self, visit, args=("door.cfg", "/FD"), prefix=()):
        self.caller = visit.start_on_host_pty(args, prefix=prefix)
        self.proc = visit.proc

    def pump(self, timeout=0.05, other_work=0.03):
        """One turn of the pump; False once the door has exited."""
        if self.proc.poll() is not None:
            return False
        ready, _, _ = select.select([self.caller.fd], [], [], timeout)
        if ready:
            time.sleep(other_work)
            if self.proc.poll() is not None:
                return False
            try:
                data = os.read(self.caller.fd, 65536)
            except OSError:
                data = b""
            self.caller.raw += data
            self.caller.take(data)
        return True

    def wait_for(self, pattern, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline and not re.search(pattern, self.caller.text()):
            self.assert_running()
        if not re.search(pattern, self.caller.text()):
            raise AssertionError("caller never saw %r; screen:\n%s" % (pattern, self.caller.text()))

    def assert_running(self):
        if not self.pump():
            raise AssertionError("the door exited early")

    def until_exit(self, timeout=20):
        deadline = time.time() + timeout
        while self.pump():
            if time.time() > deadline:
                raise AssertionError("door did not end")
        return self.proc.returncode


class Tmux:
    """The sysop's terminal: the door runs inside a detached tmux session of 80 x 25."""

    def __init__(self, command, cwd, env=None, width=80, height=25, alternate_screen=False):
        self.name = "hrrmph%d" % os.getpid() + str(int(time.time() * 1000) % 100000)
        self.height = height
        self.socket = os.path.join(tempfile.gettempdir(), "tmux-" + self.name)
        e = " ".join("%s=%s" % (k, shlex_quote(v)) for k, v in (env or {}).items())
        self.exit_file = os.path.join(cwd, ".exit-code")
        script = "cd %s && %s %s; echo $? > %s; sleep 30" % (shlex_quote(cwd), e, command, self.exit_file)
        # Keep the door's last screen in the pane after it ends, as a terminal without an
        # alternate screen would, so the closing lines can be read (unless the test is about
        # what the door leaves on a terminal that has one).
        conf = self.socket + ".conf"
        with open(conf, "w") as f:
            f.write("set -g alternate-screen %s\n" % ("on" if alternate_screen else "off"))
        subprocess.check_call(["tmux", "-S", self.socket, "-f", conf, "new-session", "-d", "-s", self.name, "-x", str(width),
                               "-y", str(height), "env TERM=xterm-256color LANG=C.UTF-8 bash -c " + shlex_quote(script)])


    def capture(self):
        return subprocess.check_output(["tmux", "-S", self.socket, "capture-pane", "-p", "-t", self.name]).decode()

    def rows(self):
        lines = self.capture().split("\n")
        return (lines + [""] * self.height)[:self.height]

    def keys(self, *keys):
        subprocess.check_call(["tmux", "-S", self.socket, "send-keys", "-t", self.name, *keys])

    def wait_for(self, pattern, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if re.search(pattern, self.capture()):
                return
            time.sleep(0.1)
        raise AssertionError("sysop never saw %r; screen:\n%s" % (pattern, self.capture()))

    def exit_code(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.1)
        raise AssertionError("door did not end; screen:\n" + self.capture())

    def close(self):
        subprocess.call(["tmux", "-S", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
        for path in (self.socket, self.socket + ".conf"):
            try:
                os.unlink(path)
            except OSError:
                pass


class SysopConsole(Tmux):
    """A tmux pane that the door draws on through SYSOP_CONSOLE while it runs elsewhere, as a
    sysop's terminal is: nothing in the pane reads the keys typed there but the door."""

    def __init__(self, cwd, **tmux_options):
        super().__init__("sleep 3600", cwd, **tmux_options)
        self.tty = subprocess.check_output(["tmux", "-S", self.socket, "display-message", "-p", "-t", self.name,
                                            "#{pane_tty}"]).decode().strip()

    def start_door(self, args, cwd, env=None):
        """The door in a session of its own, with no terminal but this console."""
        e = dict(os.environ)
        e.update({"SYSOP_CONSOLE": self.tty, "TERM": "xterm-256color", "LANG": "C.UTF-8"})
        if "XDG_RUNTIME_DIR" not in (env or {}):
            e["XDG_RUNTIME_DIR"] = run_directory()
        e.update(env or {})
        return subprocess.Popen([HRRMPH, *args], cwd=cwd, env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)


def free_port():
    """A loopback TCP port nothing listens on now: fixed ports meet another run of the suite."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def shlex_quote(s):
    import shlex
    return shlex.quote(s)


def build_against_installed_kit(test, example, werror=False):
    """Installs the kit from the build tree into a scratch prefix and builds examples/<example>
    against it twice, with find_package(Tessera) and with pkg-config (warnings as errors when
    asked); fails the test when either does not build. Returns the prefix."""
    build, source = os.environ.get("BUILD_DIR"), os.environ.get("SOURCE_DIR")
    if not build or not source:
        test.skipTest("run under ctest")
    scratch = tempfile.mkdtemp(prefix="tessera-kit-")
    test.addCleanup(shutil.rmtree, scratch, True)
    prefix = os.path.join(scratch, "prefix")
    strict = ["-Wall", "-Wextra", "-Werror"] if werror else []
    run = lambda *cmd, **kw: subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)
    run("cmake", "--install", build, "--prefix", prefix)
    folder = os.path.join(source, "examples", example)
    cmake_build = os.path.join(scratch, "cmake-build")
    run("cmake", "-S", folder, "-B", cmake_build, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix,
        *(["-DCMAKE_CXX_FLAGS=" + " ".join(strict)] if strict else []))
    run("cmake", "--build", cmake_build)
    test.assertTrue(os.access(os.path.join(cmake_build, example), os.X_OK))
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
    flags = run("pkg-config", "--cflags", "--libs", "tessera", env=env).stdout.split()
    binary = os.path.join(scratch, "pc-" + example)
    run("g++", "-std=c++20", *strict, os.path.join(folder, example + ".cpp"), "-o", binary, *flags)
    test.assertTrue(os.access(binary, os.X_OK))
    return prefix


def door_sys_lines(data):
    return re.split(rb"\r\n|\n|\r", data)
