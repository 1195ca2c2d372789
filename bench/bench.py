"""What a caller costs the host: the real door against the least a program can do on the same line.

Each figure is the median of several runs, measured with the standard library and /proc only:
wake-ups are the voluntary context switches of every thread over an interval (each is a sleep that
ended; a preemption on a busy machine is not a wake-up and is not counted), CPU is the threads'
time on a processor (schedstat, else utime+stime), memory is the peak resident set
from wait4 and the proportional set from smaps_rollup. Run by bench/run, which builds what it needs.
"""

import argparse
import fcntl
import math
import os
import re
import pty
import resource
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SAMPLE = os.path.join(ROOT, "tests", "data", "e2e", "door-sys-crlf")
QUESTION = b"What is your complaint?"
CONTINUE = b" to Continue "
QUERY = b"\x1b[6n"
DOOR32 = ["2", "0", "38400", "Host BBS 2.1", "17", "Morgan Reyes", "Gripey", "55", "23", "1", "4"]
NOBODY, NOGROUP = 65534, 65534
TIMEOUT = 30  # seconds any one step may take before the run is called a failure
ANSWER_LIMIT = 240  # the door's four minutes to name a complaint: the whole wait at the question


class Unmeasurable(Exception):
    """A figure that could not be taken; the message says why."""


def now():
    return time.monotonic_ns()


def readable(fds, timeout):
    """The descriptors of fds that can be read within timeout seconds; poll, since a crowd's
    descriptors run past what select can take."""
    p = select.poll()
    for fd in fds:
        p.register(fd, select.POLLIN)
    return [fd for fd, _ in p.poll(max(timeout, 0) * 1000)]


def ms(ns):
    return ns / 1e6


# --- the processes under test -------------------------------------------------------------------

class Child:
    """One program started as a host starts a door (its own session, the caller's terminal as its
    controlling terminal when it is on one, an ordinary user when we are root), through the small
    launcher so that its peak memory is its own."""

    def __init__(self, launcher, argv, cwd, env, stdin, stdout, ctty=False, drop=False):
        r, w = os.pipe()
        os.set_inheritable(w, True)
        try:
            self.launcher = subprocess.Popen([launcher, str(w), str(int(ctty)), str(int(drop))] + argv,
                                             cwd=cwd, env=env, stdin=stdin, stdout=stdout,
                                             stderr=subprocess.DEVNULL, pass_fds=(w,))
        finally:
            os.close(w)
        self.report = r
        self.lines = {}
        self._text = b""
        self._read_until(lambda: "P" in self.lines and "T" in self.lines, 10, "the program to start")
        self.pid = int(self.lines["P"])
        self.started = int(self.lines["T"])
        self.status = None
        self.ended = None
        self.max_rss_kb = None

    def _read_until(self, done, timeout, what):
        deadline = time.monotonic() + timeout
        while not done():
            left = deadline - time.monotonic()
            ready = readable([self.report], max(left, 0))
            if not ready:
                raise Unmeasurable("no sign of %s within %d s" % (what, timeout))
            block = os.read(self.report, 256)
            if not block:
                raise Unmeasurable("the launcher ended before %s" % what)
            self._text += block
            *whole, self._text = self._text.split(b"\n")
            for line in whole:
                tag, _, value = line.decode().partition(" ")
                self.lines[tag] = value

    def has_ended(self):
        if "X" not in self.lines and self.report >= 0:
            ready = readable([self.report], 0)
            if ready:
                try:
                    self._read_until(lambda: "X" in self.lines, 1, "the program's end")
                except Unmeasurable:
                    pass
        return "X" in self.lines

    def wait(self, timeout=TIMEOUT):
        """Waits for the program's end; kills it when it does not end in time."""
        if self.status is not None:
            return
        try:
            self._read_until(lambda: "X" in self.lines, timeout, "the program's end")
        except Unmeasurable:
            self.kill()
            raise
        ended, status, rss = self.lines["X"].split()
        self.ended, self.status, self.max_rss_kb = int(ended), int(status), int(rss)
        self.launcher.wait(5)

    def kill(self):
        for pid in (self.pid, self.launcher.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def exit_code(self):
        return os.waitstatus_to_exitcode(self.status)

    def reap(self):
        if self.status is None:
            self.kill()
        try:
            self.launcher.wait(5)
        except subprocess.TimeoutExpired:
            pass
        if self.report >= 0:
            os.close(self.report)
            self.report = -1


def set_size(fd, rows=25, cols=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Line:
    """The caller's line: a pseudo-terminal on standard input and output ("pty"), a socket there
    ("socket"), or a pseudo-terminal's slave named as a tty device by COM1 ("tty")."""

    def __init__(self, kind, drop):
        self.kind = kind
        self.name = None
        if kind == "socket":
            self.ours, self.theirs = socket.socketpair()
            self.fd = self.ours.fileno()
            self.far = self.theirs.fileno()
        elif kind == "tcp":
            # A caller's connection on loopback as a telnet host accepts it: the client's end here,
            # the accepted end handed to the program.
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.ours = socket.create_connection(listener.getsockname())
            self.theirs, _ = listener.accept()
            listener.close()
            for s in (self.ours, self.theirs):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.fd = self.ours.fileno()
            self.far = self.theirs.fileno()
        else:
            self.fd, self.far = pty.openpty()  # left cooked: the program sets raw itself
            set_size(self.fd)
            self.name = os.ttyname(self.far)
            if drop:
                os.fchown(self.far, NOBODY, -1)
        os.set_blocking(self.fd, False)

    def make_raw(self):
        if self.kind not in ("socket", "tcp"):
            tty.setraw(self.far)

    def after_start(self):
        # A socket's far end is the child's alone; a pty's slave stays open here too, so the line
        # lives until we hang it up whether or not the program has opened its device yet.
        if self.kind in ("socket", "tcp"):
            self.theirs.close()

    def hang_up(self):
        if self.kind in ("socket", "tcp"):
            self.ours.close()
        else:
            os.close(self.fd)
            try:
                os.close(self.far)
            except OSError:
                pass
        self.fd = -1

    def close(self):
        if self.fd >= 0:
            self.hang_up()


def query_offsets(data, since):
    """Where the cursor-position queries that end at or after `since` begin."""
    at = data.find(QUERY, max(0, since - len(QUERY) + 1))
    while at >= 0:
        yield at
        at = data.find(QUERY, at + 1)


def answer_for(data, at):
    """The answer of an 80 x 25 terminal that shows each byte as one CP437 glyph, as `cat` of a
    screen file assumes: the cursor sent far past the corner stops at 25;80, the UTF-8 probe's two
    bytes take two columns; anywhere else the door asks from the home position."""
    before = bytes(data[max(0, at - 16):at])
    if before.endswith(b"\x1b[999;999H"):
        return b"\x1b[25;80R"
    if before.endswith("é".encode()):
        return b"\x1b[1;3R"
    return b"\x1b[1;1R"


class Reader:
    """What the caller's terminal receives; it answers the cursor-position query like a terminal."""

    def __init__(self, fd, answer=True, child=None, window=None):
        self.fd = fd
        self.child = child  # when it ends, nothing more will come
        # Where only the end of what has come is searched (for the door's queries and the text
        # waited for): a program shows nothing after what it waits on, so both are within the last
        # `window` bytes when it goes quiet. Searching all of a big screen's escape-laden bytes
        # costs the harness longer than the door takes to send them.
        self.window = window
        self.data = bytearray()
        self.chunks = []  # (arrival time, end offset)
        self.answer = answer
        self.answered = None  # (time, offset) of the last answer
        self.closed = False

    def pump(self, timeout):
        if self.closed:
            return False
        ready = readable([self.fd], max(timeout, 0))
        if not ready:
            return True
        try:
            block = os.read(self.fd, 1 << 20)
        except BlockingIOError:
            return True
        except OSError:
            block = b""
        if not block:
            self.closed = True
            return False
        t = now()
        self.data += block
        self.chunks.append((t, len(self.data)))
        if self.answer:
            since = len(self.data) - min(len(block), self.window or len(block))
            answers = [answer_for(self.data, at) for at in query_offsets(self.data, since)]
            if answers:
                os.write(self.fd, b"".join(answers))
                self.answered = (now(), len(self.data))
        return True

    def until(self, done, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if not self.pump(min(0.5, deadline - time.monotonic())):
                if done():
                    break
                raise Unmeasurable("the line closed before %s" % what)
            if time.monotonic() > deadline:
                raise Unmeasurable("no %s within %d s" % (what, timeout))
            if self.child and self.child.has_ended():
                before = -1
                while len(self.data) != before:  # what it sent last
                    before = len(self.data)
                    self.pump(0.05)
                if done():
                    break
                raise Unmeasurable("the program ended (status %s) before %s" % (self.child.lines["X"].split()[1], what))
        return self.chunks[-1][0] if self.chunks else now()

    def until_text(self, needle, start=0, timeout=TIMEOUT):
        """Waits for needle at or after offset start; returns (arrival time, offset past it)."""
        found, searched = [-1], [start]

        def done():
            # Only what came since the last look (and a needle's length before it) is searched:
            # a search of everything at each read would time the harness on a big screen.
            if found[0] < 0:
                if self.window:
                    searched[0] = max(searched[0], len(self.data) - self.window)
                found[0] = self.data.find(needle, searched[0])
                searched[0] = max(start, len(self.data) - len(needle) + 1)
            return found[0] >= 0

        self.until(done, repr(needle.decode("latin-1")), timeout)
        end = found[0] + len(needle)
        return self.arrival(end), end

    def arrival(self, offset):
        for t, end in self.chunks:
            if end >= offset:
                return t
        raise Unmeasurable("offset %d never arrived" % offset)

    def quiet(self, seconds):
        """Reads until nothing has come for the given time."""
        while self.pump(seconds):
            if not self.chunks or now() - self.chunks[-1][0] >= seconds * 1e9:
                return


class Drainer(threading.Thread):
    """Reads the sysop's console terminals as a terminal would, so they never stall the door."""

    def __init__(self):
        super().__init__(daemon=True)
        self.fds = set()
        self.lock = threading.Lock()
        self.stop = False
        self.bytes = 0

    def add(self, fd):
        with self.lock:
            self.fds.add(fd)

    def remove(self, fd):
        with self.lock:
            self.fds.discard(fd)

    def run(self):
        while not self.stop:
            with self.lock:
                fds = list(self.fds)
            if not fds:
                time.sleep(0.05)
                continue
            try:
                ready = readable(fds, 0.1)
            except (OSError, ValueError):
                continue
            for fd in ready:
                try:
                    self.bytes += len(os.read(fd, 1 << 20))
                except OSError:
                    self.remove(fd)


DRAINER = Drainer()


class Console:
    """A pseudo-terminal of 80 x 25 that SYSOP_CONSOLE names, read by the drainer."""

    def __init__(self, drop):
        self.fd, self.far = pty.openpty()
        set_size(self.fd)
        self.name = os.ttyname(self.far)
        if drop:
            os.fchown(self.far, NOBODY, -1)
        DRAINER.add(self.fd)

    def close(self):
        DRAINER.remove(self.fd)
        for fd in (self.fd, self.far):
            try:
                os.close(fd)
            except OSError:
                pass


# --- measuring a process from /proc -------------------------------------------------------------

CLK_TCK = os.sysconf("SC_CLK_TCK")


def usage(pid):
    """(wake-ups, CPU ns) of all the process's threads: a wake-up is a sleep that ended, so only the
    voluntary switches count; the involuntary ones are other work taking the processor."""
    switches = cpu = 0
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        raise Unmeasurable("process %d has gone" % pid)
    for tid in tids:
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        switches += int(line.split()[1])
            try:
                with open(base + "schedstat") as f:
                    cpu += int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                with open(base + "stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                cpu += (int(fields[11]) + int(fields[12])) * 1_000_000_000 // CLK_TCK
        except OSError:
            continue  # a thread that ended between the listing and the read
    return switches, cpu


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError as e:
        raise Unmeasurable("smaps_rollup of %d: %s" % (pid, e.strerror))
    raise Unmeasurable("no Pss in smaps_rollup")


def idle(pids, seconds, readers=()):
    """Wake-ups per second and CPU in % of one core, summed over pids, while the callers wait."""
    before = [usage(p) for p in pids]
    t0 = now()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if readers:
            for r in readers:
                r.pump(0)
            time.sleep(min(0.05, max(0, deadline - time.monotonic())))
        else:
            time.sleep(max(0, deadline - time.monotonic()))
    after = [usage(p) for p in pids]
    elapsed = (now() - t0) / 1e9
    switches = sum(a[0] - b[0] for a, b in zip(after, before))
    cpu = sum(a[1] - b[1] for a, b in zip(after, before))
    return switches / elapsed, 100.0 * cpu / 1e9 / elapsed


def all_reach(readers, marker, timeout):
    """Plays every caller at once (each terminal answers its query) until each has seen marker,
    or any byte when marker is None."""
    deadline = time.monotonic() + timeout
    waiting = list(readers)
    while waiting:
        if time.monotonic() > deadline:
            raise Unmeasurable("%d of %d never got to the question" % (len(waiting), len(readers)))
        ready = readable([r.fd for r in waiting], 0.5)
        for r in list(waiting):
            if r.fd in ready and not r.pump(0):
                raise Unmeasurable("a line closed before the question")
            if (marker and marker in r.data) or (not marker and r.data):
                waiting.remove(r)


def all_quiet(readers, seconds):
    """Reads every caller's line until none has had anything for the given time: once for all of
    them, so that a thousand take that time and not a thousand times it."""
    while True:
        ready = set(readable([r.fd for r in readers if not r.closed], seconds))
        if not ready:
            return
        for r in readers:
            if r.fd in ready:
                r.pump(0)


# --- one visit ---------------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.args = args
        self.door = os.path.abspath(args.door)
        self.tools = os.path.abspath(args.tools)
        self.launcher = os.path.join(self.tools, "launch")
        self.drop = os.geteuid() == 0 and not args.as_root
        self.dirs = []
        self.children = []
        self.screen = None
        self.run_dirs = {}
        # Everything of this run lives in one folder, removed at its end however it ends; a run
        # that was killed outright is cleared away by the next one.
        clear_dead_runs()
        self.folder = tempfile.mkdtemp(prefix="hrrmph-bench-%d-" % os.getpid())
        os.chmod(self.folder, 0o711)  # the programs, as nobody, reach their own folders in it

    def scratch(self, name):
        """A path in this run's folder for a file of the bench's own (a trace, a wrapper)."""
        return os.path.join(self.folder, name)

    def folder_for(self, prefix, owner_nobody):
        """A folder of this run's, owned by nobody (mode 0700) when the programs run as nobody."""
        d = tempfile.mkdtemp(prefix=prefix, dir=self.folder)
        self.dirs.append(d)
        if owner_nobody and self.drop:
            os.chown(d, NOBODY, NOGROUP)
        return d

    def release_dir(self, d):
        """Removes a visit's folder once its program has ended."""
        if d in self.dirs:
            self.dirs.remove(d)
            shutil.rmtree(d, ignore_errors=True)

    def run_dir(self):
        """A runtime directory of the bench's own for the programs it starts, as a login session
        gives each user: their watch sockets go there and not into the machine's shared ones,
        where every node listing on the machine (a test suite's watcher, a sysop's) would knock on
        each of them, and those knocks would be counted as the doors' own wake-ups."""
        if self.drop not in self.run_dirs:
            self.run_dirs[self.drop] = self.folder_for("run-", True)
        return self.run_dirs[self.drop]

    # where a visit runs
    def visit_dir(self, big_screen=False, door32=False):
        d = self.folder_for("visit-", True)
        for name in os.listdir(SAMPLE):
            shutil.copy(os.path.join(SAMPLE, name), d)
        if door32:
            # A telnet host's DOOR32.SYS (comm type 2) for the caller of the DOOR.SYS sample; the
            # accepted socket is the program's standard input, handle 0.
            with open(os.path.join(d, "DOOR32.SYS"), "wb") as f:
                f.write("\r\n".join(DOOR32).encode() + b"\r\n")
            with open(os.path.join(d, "door.cfg"), "wb") as f:
                f.write(b"DOOR32.SYS\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n")
        if big_screen:
            shutil.copy(self.big_screen(), os.path.join(d, "HRRMPH.ANS"))
        if self.drop:
            for name in os.listdir(d):
                os.chown(os.path.join(d, name), NOBODY, NOGROUP)
        return d

    def big_screen(self):
        """The title screen repeated to the size asked for: real ANSI art, only more of it."""
        if self.screen is None:
            d = self.folder_for("screen-", False)
            with open(os.path.join(ROOT, "screens", "HRRMPH.ANS"), "rb") as f:
                art = f.read().split(b"\x1a")[0]
            size = int(self.args.screen_mb * 1024 * 1024)
            body = (art * (size // len(art) + 1))[:size]
            self.screen = os.path.join(d, "HRRMPH.ANS")
            with open(self.screen, "wb") as f:
                f.write(body)
            os.chmod(d, 0o755)
            os.chmod(self.screen, 0o644)
        return self.screen

    def env(self, line, console):
        e = {k: v for k, v in os.environ.items() if k not in ("SYSOP_CONSOLE", "LINES", "COLUMNS")}
        e["TERM"] = "xterm"
        e["LANG"] = "C.UTF-8"
        e["XDG_RUNTIME_DIR"] = self.run_dir()
        if line.name:
            for n in range(1, 5):  # whichever port the drop file names
                e["COM%d" % n] = line.name
        if console:
            e["SYSOP_CONSOLE"] = console.name
            e["SYSOP_TERM"] = "xterm-256color"
        return e

    def start(self, argv, cwd, line, console=None, on_device=False):
        if on_device:  # the program opens the device itself; its own stdio is nothing
            devnull = os.open(os.devnull, os.O_RDWR)
            try:
                child = Child(self.launcher, argv, cwd, self.env(line, console), devnull, devnull, drop=self.drop)
            finally:
                os.close(devnull)
        else:
            child = Child(self.launcher, argv, cwd, self.env(line, console), line.far, line.far,
                          ctty=line.kind == "pty", drop=self.drop)
        line.after_start()
        child.dir = cwd
        self.children.append(child)
        return child

    def start_door(self, kind, console=False, big_screen=False, door=None):
        d = self.visit_dir(big_screen, door32=kind == "tcp")
        line = Line(kind, self.drop)
        con = Console(self.drop) if console else None
        argv = [door or self.door, "door.cfg"] + ([] if kind in ("tty", "tcp") else ["/FD"])
        child = self.start(argv, d, line, con, on_device=kind == "tty")
        return d, line, con, child

    def start_plain(self, program, kind, extra=()):
        d = self.visit_dir()
        line = Line(kind, self.drop)
        argv = [os.path.join(self.tools, program)] + (["-d", line.name] if kind == "tty" else []) + list(extra)
        return d, line, self.start(argv, d, line, on_device=kind == "tty")

    def finish(self, line, child, con=None):
        line.close()
        if con:
            con.close()
        child.reap()
        self.children.remove(child)
        self.release_dir(child.dir)

    def door_visit(self, kind, console=False, door=None):
        """The whole visit: first byte, question, idle, key to answer, hang-up at the continue prompt."""
        d, line, con, child = self.start_door(kind, console, door=door)
        try:
            r = Reader(line.fd, child=child)
            first = r.until(lambda: r.data, "first byte")
            t_q, end_q = r.until_text(QUESTION)
            r.quiet(0.3)
            wake, cpu = idle([child.pid], self.args.idle_seconds, [r])
            mark = len(r.data)
            t_key = now()
            os.write(line.fd, b"a")
            t_a, end_a = r.until_text(CONTINUE, mark)
            r.quiet(0.2)
            drop_file = os.path.join(d, "DOOR32.SYS" if kind == "tcp" else "DOOR.SYS")
            before = os.stat(drop_file)
            t_hang = now()
            line.hang_up()
            child.wait()
            t_exit = child.ended
            after = os.stat(drop_file)
            return {
                "first": ms(first - child.started),
                "question": (t_q - child.started) / 1e9,
                "wake": wake, "cpu": cpu,
                "key": ms(t_a - t_key), "key_bytes": end_a - mark,
                "rss": child.max_rss_kb / 1024,
                "exit": ms(t_exit - t_hang), "code": child.exit_code(),
                "written": (after.st_ino, after.st_mtime_ns) != (before.st_ino, before.st_mtime_ns),
            }
        finally:
            self.finish(line, child, con)

    def plain_visit(self, program, kind, reply_bytes, extra=()):
        d, line, child = self.start_plain(program, kind, ["-n", str(reply_bytes)] + list(extra))
        try:
            r = Reader(line.fd, answer=False, child=child)
            first = r.until(lambda: r.data, "first byte")
            r.quiet(0.1)
            wake, cpu = idle([child.pid], self.args.idle_seconds, [r])
            mark = len(r.data)
            t_key = now()
            os.write(line.fd, b"a")
            t_a = r.until(lambda: len(r.data) - mark >= reply_bytes, "the reply")
            t_hang = now()
            line.hang_up()
            child.wait()
            t_exit = child.ended
            return {"first": ms(first - child.started), "wake": wake, "cpu": cpu, "key": ms(t_a - t_key),
                    "key_bytes": len(r.data) - mark, "rss": child.max_rss_kb / 1024,
                    "exit": ms(t_exit - t_hang), "code": child.exit_code()}
        finally:
            self.finish(line, child)

    def door_screen(self, kind, console=False, door=None):
        """The big title screen: from the first byte after the terminal's answer to the question."""
        d, line, con, child = self.start_door(kind, console, big_screen=True, door=door)
        try:
            # The screen's reader does per block what cat's does: no search of all it brings.
            r = Reader(line.fd, child=child, window=SCREEN_WINDOW)
            t1, end = r.until_text(QUESTION, 0, timeout=120)
            # From the first byte after the door's last look at the terminal (it asks a few times).
            answered_at = r.data.rfind(QUERY, 0, end) + len(QUERY)
            t0 = r.arrival(answered_at + 1)
            # The peak of a visit that showed the big screen: it is streamed, so its size must not show.
            line.hang_up()
            child.wait()
            return {"screen": ms(t1 - t0), "screen_bytes": end - answered_at, "screen_rss": child.max_rss_kb / 1024}
        finally:
            self.finish(line, child, con)

    def plain_screen(self, program, kind):
        size = os.path.getsize(self.big_screen())
        if program == "cat":
            d = self.visit_dir()
            line = Line(kind, self.drop)
            line.make_raw()  # cat leaves the line as it finds it; raw, so every byte arrives as sent
            child = self.start([shutil.which("cat") or "/bin/cat", self.big_screen()], d, line)
        else:
            d, line, child = self.start_plain(program, kind, ["-f", self.big_screen()])
        try:
            r = Reader(line.fd, answer=False, child=child)
            t1 = r.until(lambda: len(r.data) >= size, "the whole file", timeout=120)
            # From its first byte, as the door's screen is timed from its own: the program's start
            # belongs to the start-up figures, not to how fast it sends a file.
            return {"screen": ms(t1 - r.chunks[0][0]), "screen_bytes": len(r.data)}
        finally:
            self.finish(line, child)

    def durable_replace(self):
        """The write-back's floor: the drop file replaced durably by a small C program, as root or
        nobody like the door, in the same kind of directory."""
        d = self.visit_dir()
        target = os.path.join(d, "DOOR.SYS")
        start = now()
        try:
            out = subprocess.run([os.path.join(self.tools, "replace-c"), target], capture_output=True, check=True,
                                 preexec_fn=(lambda: (os.setgid(NOGROUP), os.setuid(NOBODY))) if self.drop else None)
        finally:
            self.release_dir(d)
        return {"replace": ms(now() - start), "replace_inside": int(out.stdout) / 1000}

    # --- system calls to the first byte ----------------------------------------------------------

    def first_byte_calls(self, program):
        """The system calls a program makes from its exec to its first write to the caller, on a
        socket as standard input and output, traced with strace -f; (count, {name: count}, names in
        order). Traced as this user: the tracer needs the rights the door does not have."""
        if not shutil.which("strace"):
            raise Unmeasurable("strace is not installed")
        out = self.scratch("first-byte.strace")
        if program == "door":
            d = self.visit_dir()
            argv = [self.door, "door.cfg", "/FD"]
        else:
            d = self.visit_dir()
            argv = [os.path.join(self.tools, program)]
        line = Line("socket", False)
        saved_drop, self.drop = self.drop, False
        try:
            child = self.start([shutil.which("strace"), "-f", "-qq", "-o", out] + argv, d, line)
        finally:
            self.drop = saved_drop
        try:
            r = Reader(line.fd, child=child)
            r.until(lambda: r.data, "first byte")
            line.hang_up()
            child.wait()
            with open(out) as f:
                traced = f.read().splitlines()
        finally:
            self.finish(line, child)
            if os.path.exists(out):
                os.unlink(out)
        names = []
        for text in traced:
            m = re.match(r"^\d+\s+(?:<\.\.\. )?(\w+)(\(| resumed>)", text)
            if not m or m.group(2) == " resumed>":
                continue  # a call's second half, a signal or an exit
            names.append(m.group(1))
            if m.group(1) in ("write", "writev", "sendto", "sendmsg") and re.match(r"^\d+\s+\w+\((0|1),", text):
                break
        else:
            raise Unmeasurable("no write to the caller in the trace of %s" % program)
        counts = {}
        for n in names:
            counts[n] = counts.get(n, 0) + 1
        return {"calls": len(names), "by_name": counts}

    # --- where the resident memory is ------------------------------------------------------------

    def resident_map(self):
        """The door's resident set at the question, by mapping (smaps), on a socket: [(kB, what)]."""
        d, line, con, child = self.start_door("socket")
        try:
            r = Reader(line.fd, child=child)
            r.until_text(QUESTION)
            r.quiet(0.2)
            found, current = [], None
            try:
                with open("/proc/%d/smaps" % child.pid) as f:
                    for text in f:
                        m = re.match(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$", text)
                        if m:
                            name = m.group(2) or "[anonymous]"
                            current = "%s %s" % (m.group(1), os.path.basename(name) if name.startswith("/") else name)
                        elif text.startswith("Rss:") and current and int(text.split()[1]):
                            found.append((int(text.split()[1]), current))
            except OSError as e:
                raise Unmeasurable("smaps of %d: %s" % (child.pid, e.strerror))
            return found
        finally:
            self.finish(line, child, con)

    # --- many at once --------------------------------------------------------------------------

    def crowd(self, program, kind):
        """N programs waiting at once: wake-ups per second, CPU and PSS, summed."""
        n = crowd_size(self.args.crowd, kind)
        started = []
        first_start = time.monotonic()
        try:
            for _ in range(n):
                if program == "door":
                    _, line, con, child = self.start_door(kind)
                else:
                    _, line, child = self.start_plain(program, kind)
                started.append((line, child, Reader(line.fd, answer=program == "door", child=child)))
                # Answer the queries of those already started: a door asks only twice.
                fds = [r.fd for _, _, r in started]
                ready = readable(fds, 0)
                for _, _, r in started:
                    if r.fd in ready:
                        r.pump(0)
            readers = [r for _, _, r in started]
            all_reach(readers, QUESTION if program == "door" else None, TIMEOUT + 2 * n / 100)
            all_waiting = time.monotonic()
            all_quiet(readers, 0.05)
            time.sleep(0.5)
            pids = [c.pid for _, c, _ in started]
            figures = []
            for _ in range(self.args.crowd_runs):
                began = time.monotonic()
                # The whole wait at the question, ended before the first door's answer limit (its
                # four minutes) would end it; the plain programs only wait, a half minute shows it.
                seconds = self.args.crowd_seconds
                if program == "door":
                    seconds = min(seconds, ANSWER_LIMIT - 3 - (began - first_start))
                else:
                    seconds = min(seconds, 31)
                if seconds < 5:
                    raise Unmeasurable("the doors took too long to start for a measured wait")
                wake, cpu = idle(pids, seconds, readers)
                # How long the doors had waited: the last to reach the question at least the first
                # figure, the first to start at most the second (the refresh windows count from it).
                figures.append({"wake": wake, "cpu": cpu, "pss": sum(pss_kb(p) for p in pids) / 1024,
                                "idle_from": began - all_waiting, "idle_to": time.monotonic() - first_start, "n": n})
            return figures
        finally:
            for line, child, _ in started:
                line.close()
            for line, child, _ in started:
                child.reap()
                self.children.remove(child)
                self.release_dir(child.dir)

    # --- the console's 30-second refresh --------------------------------------------------------

    def refresh_cost(self):
        """CPU a door spends in the second the status line is refreshed, above its other seconds."""
        n = self.args.runs
        doors = []
        try:
            for i in range(2 * n):
                console = i < n
                _, line, con, child = self.start_door("tty", console)
                doors.append((console, line, con, child, Reader(line.fd, child=child)))
            all_reach([d[4] for d in doors], QUESTION, TIMEOUT)
            # The refresh comes when the clock's seconds are a multiple of 30.
            boundary = (int(time.time()) // 30 + 1) * 30
            if boundary - time.time() < 3:
                boundary += 30
            readers = [d[4] for d in doors]
            samples = []
            for offset in (-2.5, -1.5, -0.5, 0.5, 1.5, 2.5):
                while time.time() < boundary + offset:
                    for r in readers:
                        r.pump(0)
                    time.sleep(0.02)
                samples.append([usage(d[3].pid)[1] for d in doors])
            result = {True: [], False: []}
            for i, (console, *_rest) in enumerate(doors):
                per_second = [samples[k + 1][i] - samples[k][i] for k in range(5)]
                around = per_second[2]  # the second that holds the boundary
                rest = per_second[:2] + per_second[3:]
                result[console].append(ms(around - statistics.mean(rest)))
            return statistics.median(result[True]), statistics.median(result[False])
        finally:
            for _, line, con, child, _ in doors:
                self.finish(line, child, con)

    def cleanup(self):
        for c in self.children:
            c.reap()
        shutil.rmtree(self.folder, ignore_errors=True)


def clear_dead_runs():
    """Removes the folders of earlier runs whose bench is no longer running (killed outright)."""
    top = tempfile.gettempdir()
    for name in os.listdir(top):
        m = re.match(r"^hrrmph-bench-(\d+)-", name)
        if not m:
            continue
        try:
            os.kill(int(m.group(1)), 0)
            continue  # that run is still going
        except ProcessLookupError:
            pass
        except PermissionError:
            continue
        shutil.rmtree(os.path.join(top, name), ignore_errors=True)


# --- running it all and printing the table ------------------------------------------------------

def read_number(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def crowd_limits(wanted, kind="pty"):
    """(how many may wait at once here, the limits that would let all of them wait): the bench's
    descriptors (a line, a pty's far end, a report pipe each), the processes (a launcher and a
    program each), the pseudo-terminals the kernel allows and the process ids. None is raised:
    a limit the machine sets is the sysop's to raise, and the bench says which."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    procs, _ = resource.getrlimit(resource.RLIMIT_NPROC)
    per = 3 if kind in ("pty", "tty") else 2
    rooms = {"open files (ulimit -n, now %d)" % soft: ((soft - 64) // per, wanted * per + 64)}
    if procs != resource.RLIM_INFINITY:
        rooms["processes (ulimit -u, now %d)" % procs] = (procs // 2 - 200, wanted * 2 + 400)
    pid_max = read_number("/proc/sys/kernel/pid_max")
    if pid_max:
        running = len([p for p in os.listdir("/proc") if p.isdigit()])
        rooms["process ids (kernel.pid_max, now %d)" % pid_max] = ((pid_max - running - 500) // 2,
                                                                   wanted * 2 + running + 500)
    if kind in ("pty", "tty"):
        pty_max, pty_nr = read_number("/proc/sys/kernel/pty/max"), read_number("/proc/sys/kernel/pty/nr")
        if pty_max:
            rooms["pseudo-terminals (kernel.pty.max, now %d)" % pty_max] = (pty_max - (pty_nr or 0) - 16,
                                                                             wanted + (pty_nr or 0) + 16)
    room = min(r for r, _ in rooms.values())
    needs = ["%s ≥ %d" % (what, need) for what, (r, need) in rooms.items() if r < wanted]
    return max(1, min(wanted, room)), needs


def crowd_size(wanted, kind="pty"):
    """As many as asked for, or as many as the descriptors and processes allowed here let wait."""
    return crowd_limits(wanted, kind)[0]


def medians(runs):
    keys = runs[0].keys()
    out = {}
    for k in keys:
        values = [r[k] for r in runs]
        if isinstance(values[0], bool):
            out[k] = all(values)
        elif k == "code":
            out[k] = max(set(values), key=values.count) if len(set(values)) == 1 else values
        else:
            out[k] = statistics.median(values)
    return out


def alternate(errors, what, fns, times):
    """repeat for several programs at once, their runs taken in turn so that the machine's load
    falls on each alike."""
    try:
        runs = [[] for _ in fns]
        for _ in range(times):
            for got, fn in zip(runs, fns):
                got.append(fn())
        return [medians(r) for r in runs]
    except (Unmeasurable, OSError) as e:
        errors.append("%s: %s" % (what, e))
    return [None for _ in fns]


def repeat(errors, what, fn, times):
    try:
        return medians([fn() for _ in range(times)])
    except Unmeasurable as e:
        errors.append("%s: %s" % (what, e))
    except OSError as e:
        errors.append("%s: %s" % (what, e))
    return None


def fmt(v, unit, digits=2):
    if v is None:
        return "n/a"
    return ("%." + str(digits) + "f%s") % (v, unit)


def ratio(a, b):
    if a is None or b is None or b <= 0:
        return "–"
    return "%.1f ×" % (a / b)


def table(title, header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    print("\n" + title)
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def get(d, k):
    return None if d is None else d.get(k)


# The targets each line is held to; a ratio's floor is named beside it.
KEY_TARGET, FIRST_TARGET, EXIT_TARGET, EXIT_NOTHING_TARGET = 1.15, 1.3, 1.2, 1.5
SCREEN_WINDOW = 4096  # the end of what has come that the screen's reader searches
SCREEN_TARGET = {"socket": 1.3, "tcp": 1.3, "pty": 1.5, "tty": 1.5}
RSS_TARGET_MB, FIRST_CALLS_TARGET, HANGUP_CALLS_TARGET = 1.8, 45, 48
CROWD_WAKE_TARGET, CROWD_CPU_TARGET, CROWD_PSS_TARGET_KB = 0.04, 0.5, 140
TARGETS = []  # (target, line, door, floor, ratio or None, spread, n, met) as the run found them


def median_interval(values):
    """The median and a distribution-free 95 % interval for it from the order statistics: the
    ranks k and n+1-k with at most 2.5 % of the binomial's weight below k."""
    xs = sorted(values)
    n = len(xs)
    k, below = 0, 0.0
    while True:
        below_next = below + math.comb(n, k) / 2 ** n
        if below_next > 0.025:
            break
        below, k = below_next, k + 1
    k = max(k, 1)
    return statistics.median(xs), xs[k - 1], xs[n - k]


def verdict(target, value, low, high, at_most=True):
    """(spread, met): the spread is the interval's reach from the median; the claim is decided when
    the target lies outside the interval, else it is "undecided"."""
    spread = max(value - low, high - value)
    if (high <= target) if at_most else (low >= target):
        return spread, "yes"
    if (low > target) if at_most else (high < target):
        return spread, "no"
    return spread, "undecided"


def ratio_claim(what, kind, target, doors, floors, unit, digits=2):
    """A target of the door's figure against its floor's, taken in the same rounds: the ratio of
    each round, their median and its interval."""
    pairs = [(d, f) for d, f in zip(doors, floors) if d is not None and f]
    if not pairs:
        return None
    r, low, high = median_interval([d / f for d, f in pairs])
    spread, met = verdict(target, r, low, high)
    return {"target": what, "line": kind, "door": fmt(statistics.median(d for d, _ in pairs), unit, digits),
            "floor": fmt(statistics.median(f for _, f in pairs), unit, digits), "ratio": "%.2f ×" % r,
            "spread": "± %.2f" % spread, "n": len(pairs), "met": met, "margin": abs(target - r) - spread}


def value_claim(what, kind, target, values, unit, digits=2, floor=""):
    values = [v for v in values if v is not None]
    if not values:
        return None
    v, low, high = median_interval(values)
    spread, met = verdict(target, v, low, high)
    return {"target": what, "line": kind, "door": fmt(v, unit, digits), "floor": floor, "ratio": "",
            "spread": ("± " + fmt(spread, unit, digits)) if len(values) > 1 else "", "n": len(values), "met": met,
            "margin": abs(target - v) - spread}


def line_claims(kind, rounds, replace):
    """The targets of one line from its rounds, each round the door and its floors in turn."""
    door = [r["door"] for r in rounds]
    echo = [r["echo"] for r in rounds]
    claims = [
        ratio_claim("key to the end of the answer screen ≤ %.2f × the C echo" % KEY_TARGET, kind, KEY_TARGET,
                    [d["key"] for d in door], [e["key"] for e in echo], " ms", 3),
        ratio_claim("start to the first byte ≤ %.1f × the C echo" % FIRST_TARGET, kind, FIRST_TARGET,
                    [d["first"] for d in door], [e["first"] for e in echo], " ms", 3),
        value_claim("start to the question ≤ 3 round trips + 5 ms", kind, 5 + 3 * statistics.median(e["key"] for e in echo),
                    [d["question"] * 1000 for d in door], " ms", 1,
                    floor="%.1f ms" % (5 + 3 * statistics.median(e["key"] for e in echo))),
        value_claim("peak resident memory ≤ %.1f MB" % RSS_TARGET_MB, kind, RSS_TARGET_MB, [d["rss"] for d in door],
                    " MB", floor="C echo %.2f MB" % statistics.median(e["rss"] for e in echo)),
    ]
    if kind == "tcp":  # a DOOR32.SYS host keeps its own file: nothing is written back
        claims.append(ratio_claim("hang-up to exit, nothing written back, ≤ %.1f × the C echo's" % EXIT_NOTHING_TARGET,
                                  kind, EXIT_NOTHING_TARGET, [d["exit"] for d in door], [e["exit"] for e in echo], " ms"))
    elif replace:
        claims.append(ratio_claim("hang-up to exit with the write-back ≤ %.1f × durable replace + the echo's exit"
                                  % EXIT_TARGET, kind, EXIT_TARGET,
                                  [d["exit"] if d["written"] else None for d in door],
                                  [r["replace"]["replace_inside"] + r["echo"]["exit"] for r in rounds], " ms"))
    if rounds and "screen" in rounds[0]:
        claims.append(ratio_claim("a %g MB screen file ≤ %.1f × cat of it" % (rounds[0]["screen_mb"], SCREEN_TARGET[kind]),
                                  kind, SCREEN_TARGET[kind], [r["screen"]["screen"] for r in rounds],
                                  [r["cat"]["screen"] for r in rounds], " ms"))
        if "baseline_screen" in rounds[0]:
            claims.append(ratio_claim("a %g MB screen file, --baseline door, ≤ %.1f × cat of it"
                                      % (rounds[0]["screen_mb"], SCREEN_TARGET[kind]),
                                      kind, SCREEN_TARGET[kind], [r["baseline_screen"]["screen"] for r in rounds],
                                      [r["cat"]["screen"] for r in rounds], " ms"))
    return [c for c in claims if c]


def measure_line(bench, kind, errors):
    """Rounds of the door and its floors in turn (a visit of each, the screen file and cat of it,
    the durable replace), repeated past --runs until every target of the line is decided by more
    than the spread of its ratio, or --max-runs is reached."""
    a = bench.args
    rounds = []
    try:
        while True:
            r = {"door": bench.door_visit(kind)}
            r["echo"] = bench.plain_visit("echo-c", kind, int(r["door"]["key_bytes"]))
            if kind != "tcp":
                r["replace"] = bench.durable_replace()
            if not a.quick:
                # The other build's screen beside this one's, each first in every other round, so
                # that neither always follows the same program.
                if a.baseline and len(rounds) % 2:
                    r["baseline_screen"] = bench.door_screen(kind, door=a.baseline)
                r["screen"] = bench.door_screen(kind)
                r["cat"] = bench.plain_screen("cat", kind)
                if a.baseline and "baseline_screen" not in r:
                    r["baseline_screen"] = bench.door_screen(kind, door=a.baseline)
                r["screen_mb"] = a.screen_mb
            rounds.append(r)
            if len(rounds) < a.runs:
                continue
            if len(rounds) >= a.max_runs or all(c["met"] != "undecided" for c in line_claims(kind, rounds, True)):
                break
    except (Unmeasurable, OSError) as e:
        errors.append("%s, round %d: %s" % (kind, len(rounds) + 1, e))
    return rounds


def main_table(bench, kind, errors, with_crowd):
    a = bench.args
    baseline_door = door_in_turn = None
    rounds = measure_line(bench, kind, errors)
    door = medians([r["door"] for r in rounds]) if rounds else None
    c = medians([r["echo"] for r in rounds]) if rounds else None
    if rounds and "replace" in rounds[0]:
        a.replace = medians([r["replace"] for r in rounds])
    if a.baseline:
        door_in_turn, baseline_door = alternate(errors, kind + " door visit beside " + a.baseline,
                                     [lambda: bench.door_visit(kind), lambda: bench.door_visit(kind, door=a.baseline)], a.runs)
    reply = int(get(door, "key_bytes") or 2048)
    cpp = repeat(errors, kind + " C++ echo", lambda: bench.plain_visit("echo-cpp", kind, reply), a.runs)
    screen = c_screen = cpp_screen = cat_screen = None
    if not a.quick and rounds:
        screen = medians([r["screen"] for r in rounds])
        cat_screen = medians([r["cat"] for r in rounds])
        c_screen = repeat(errors, kind + " C copy", lambda: bench.plain_screen("echo-c", kind), a.runs)
        cpp_screen = repeat(errors, kind + " C++ copy", lambda: bench.plain_screen("echo-cpp", kind), a.runs)
    TARGETS.extend(line_claims(kind, rounds, "replace" in (rounds[0] if rounds else {})))
    crowd = None
    if with_crowd and a.crowd > 0:
        crowd, raw = {}, {}
        for program in ("door", "echo-c"):
            try:
                raw[program] = bench.crowd(program, kind)
                crowd[program] = medians(raw[program])
            except (Unmeasurable, OSError) as e:
                errors.append("%d %s at once: %s" % (a.crowd, program, e))
        d = crowd.get("door")
        if d:
            n = int(d["n"])
            d["wakes"] = [f["wake"] for f in raw["door"]]
            d["cpus"] = [f["cpu"] for f in raw["door"]]
            d["psss"] = [f["pss"] for f in raw["door"]]
            TARGETS.extend(x for x in (
                value_claim("%d waiting, the whole wait: ≤ %.2f wake-ups a second a door" % (n, CROWD_WAKE_TARGET), kind,
                            CROWD_WAKE_TARGET, [w / n for w in d["wakes"]], "", 3,
                            floor="C echo %.3f" % (get(crowd.get("echo-c"), "wake") / n if crowd.get("echo-c") else 0)),
                value_claim("%d waiting: ≤ %.1f %% of a core in all" % (n, CROWD_CPU_TARGET), kind, CROWD_CPU_TARGET,
                            d["cpus"], " %", 2),
                value_claim("%d waiting: ≤ %d kB PSS a door" % (n, CROWD_PSS_TARGET_KB), kind, CROWD_PSS_TARGET_KB,
                            [p * 1024 / n for p in d["psss"]], " kB", 0,
                            floor="C echo %.0f kB" % (get(crowd.get("echo-c"), "pss") * 1024 / n if crowd.get("echo-c") else 0)),
            ) if x)
    print_table(kind, door, c, cpp, screen, c_screen, cpp_screen, cat_screen, crowd, a, baseline_door, door_in_turn)
    return door, screen


def targets_table():
    """Every target of the run with the door, its floor, the ratio, the spread and whether it is met."""
    if not TARGETS:
        return
    rows = [[t["target"], t["line"], t["door"], t["floor"], t["ratio"], t["spread"], t["n"], t["met"]] for t in TARGETS]
    table("Against the targets (medians; the spread is the reach of the median's 95 % interval; \"undecided\": "
          "the target lies inside it after the runs allowed)",
          ["target", "line", "door", "floor", "ratio", "spread", "runs", "met"], rows)


LINES = {"pty": "caller on a pseudo-terminal, standard input and output (/FD)",
         "socket": "caller on a socket, standard input and output (/FD)",
         "tcp": "caller on loopback TCP with telnet, DOOR32.SYS comm type 2, handle 0",
         "tty": "caller on a tty device (COM1=/dev/pts/N)"}


def print_table(kind, door, c, cpp, screen, c_screen, cpp_screen, cat_screen, crowd, a=None, baseline_door=None,
                door_in_turn=None):
    rows = []

    def row(name, key, unit, digits=2, door_only=False):
        d = get(door, key)
        cells = [name, fmt(d, unit, digits)]
        for other in (c, cpp):
            v = None if door_only else get(other, key)
            cells += [fmt(v, unit, digits) if not door_only else "–", ratio(d, v)]
        rows.append(cells)

    row("start to the caller's first byte", "first", " ms")
    row("time to the question (the terminal query's wait)", "question", " s", 3, door_only=True)
    row("idle at the question: wake-ups per second", "wake", "", 1)
    row("idle at the question: CPU, % of a core", "cpu", " %", 3)
    if door is not None or c is not None:
        def key(d):
            return "n/a" if get(d, "key") is None else "%s for %d B" % (fmt(d["key"], " ms"), d["key_bytes"])

        r = ["key to the end of the answer screen", key(door)]
        for other in (c, cpp):
            r += [key(other), ratio(get(door, "key"), get(other, "key"))]
        rows.append(r)
        if a and a.baseline:
            r = ["key to the end of the answer screen, --baseline door", key(baseline_door)]
            for other in (c, cpp):
                r += [key(other), ratio(get(baseline_door, "key"), get(other, "key"))]
            rows.append(r)
        row("peak resident memory", "rss", " MB")
    r = ["hang-up to exit", fmt(get(door, "exit"), " ms")]
    if door:
        if kind == "tcp":  # a DOOR32.SYS host keeps its own file; the door writes nothing back to it
            r[1] += ", DOOR32.SYS %s, code %s" % ("changed" if door["written"] else "left as it was", door["code"])
        else:
            r[1] += ", drop file %s, code %s" % ("written back" if door["written"] else "NOT written", door["code"])
    for other in (c, cpp):
        r += [fmt(get(other, "exit"), " ms") if other else "–", ratio(get(door, "exit"), get(other, "exit"))]
    rows.append(r)
    if a and a.baseline:
        # The two builds set side by side are the runs taken in turn with each other: this door's
        # rounds above were measured at another time, in turn with its floors.
        for name, d in (("hang-up to exit, this door in turn with the --baseline door", door_in_turn),
                        ("hang-up to exit, --baseline door", baseline_door)):
            r = [name, fmt(get(d, "exit"), " ms")]
            for other in (c, cpp):
                r += [fmt(get(other, "exit"), " ms") if other else "–", ratio(get(d, "exit"), get(other, "exit"))]
            rows.append(r)
    if screen is not None or c_screen is not None:
        size = a.screen_mb
        rows.append(["a %g MB screen file" % size, fmt(get(screen, "screen"), " ms"),
                     fmt(get(c_screen, "screen"), " ms"), ratio(get(screen, "screen"), get(c_screen, "screen")),
                     fmt(get(cpp_screen, "screen"), " ms"), ratio(get(screen, "screen"), get(cpp_screen, "screen"))])
        rows.append(["a %g MB screen file: cat of the file" % size, fmt(get(screen, "screen"), " ms"),
                     fmt(get(cat_screen, "screen"), " ms"), ratio(get(screen, "screen"), get(cat_screen, "screen")),
                     "", ""])
        rows.append(["a %g MB screen file: peak resident memory" % size, fmt(get(screen, "screen_rss"), " MB"),
                     "", "", "", ""])
    # Only a hang-up that writes the drop file back is set against the durable replace.
    if door and a and a.replace and kind != "tcp":
        rep = a.replace
        rows.append(["write-back floor: durable replace (C) + the echo's exit", fmt(get(door, "exit"), " ms"),
                     fmt(rep["replace_inside"] + get(c, "exit"), " ms") if c else "–",
                     ratio(get(door, "exit"), rep["replace_inside"] + get(c, "exit")) if c else "–",
                     "target ≤ %.1f ×" % EXIT_TARGET, ""])
    if crowd:
        d, e = crowd.get("door"), crowd.get("echo-c")
        n, needs = crowd_limits(a.crowd, kind)
        if n < a.crowd:
            rows.append(["(%d asked for; this machine's limits allow %d; all %d need %s)" %
                         (a.crowd, n, a.crowd, ", ".join(needs)), "", "", "", "", ""])
        if get(d, "idle_to") is not None:
            rows.append(["(the doors measured from %.0f to %.0f s of waiting at the question, of its %d)" %
                         (d["idle_from"], d["idle_to"], ANSWER_LIMIT), "", "", "", "", ""])
        rows.append(["%d waiting at once: wake-ups per second per door (target ≤ %.2f)" % (n, CROWD_WAKE_TARGET),
                     fmt(get(d, "wake") / n if get(d, "wake") is not None else None, "", 3),
                     fmt(get(e, "wake") / n if get(e, "wake") is not None else None, "", 3), "", "", ""])
        rows.append(["%d waiting at once: wake-ups per second" % n, fmt(get(d, "wake"), "", 0),
                     fmt(get(e, "wake"), "", 0), ratio(get(d, "wake"), get(e, "wake")), "", ""])
        rows.append(["%d waiting at once: CPU, %% of a core (target ≤ 0.5 %%)" % n, fmt(get(d, "cpu"), " %", 2),
                     fmt(get(e, "cpu"), " %", 2), ratio(get(d, "cpu"), get(e, "cpu")), "", ""])
        rows.append(["%d waiting at once: memory (PSS)" % n, fmt(get(d, "pss"), " MB", 1),
                     fmt(get(e, "pss"), " MB", 1), ratio(get(d, "pss"), get(e, "pss")), "", ""])
    table("The door against a plain program: " + LINES[kind] + ", console headless",
          ["figure", "door", "C echo/copy", "door ÷ C", "C++ echo/copy", "door ÷ C++"], rows)


def console_table(bench, errors, headless, headless_screen):
    a = bench.args
    con = repeat(errors, "tty door with a console", lambda: bench.door_visit("tty", console=True), a.runs)
    con_screen = repeat(errors, "tty door screen with a console",
                        lambda: bench.door_screen("tty", console=True), a.runs)
    refresh = (None, None)
    if not a.no_refresh:
        try:
            refresh = bench.refresh_cost()
        except (Unmeasurable, OSError) as e:
            errors.append("30-second refresh: %s" % e)
    rows = []
    for name, x, y in (("start to the caller's first byte", get(con, "first"), get(headless, "first")),
                       ("key to the end of the answer screen", get(con, "key"), get(headless, "key")),
                       ("hang-up to exit", get(con, "exit"), get(headless, "exit")),
                       ("a %g MB screen file" % a.screen_mb, get(con_screen, "screen"), get(headless_screen, "screen")),
                       ("CPU of the 30-second status refresh", refresh[0], refresh[1])):
        diff = "n/a" if x is None or y is None else "%+.2f ms" % (x - y)
        rows.append([name, fmt(x, " ms"), fmt(y, " ms"), ratio(x, y), diff])
    if con:
        rows.append(["hang-up to exit: drop file, exit code",
                     "%s, %s" % ("written back" if con["written"] else "NOT written", con["code"]), "", "", ""])
    table("The sysop's console: caller on a tty device, console in an 80 x 25 terminal against headless",
          ["figure", "console in a terminal", "headless", "÷", "difference"], rows)


def first_byte_table(bench, errors, detail):
    """System calls from exec to the first byte on a socket: the door against the echoes."""
    found = {}
    for program in ("door", "echo-c", "echo-cpp"):
        try:
            found[program] = bench.first_byte_calls(program)
        except (Unmeasurable, OSError) as e:
            errors.append("system calls to the first byte of %s: %s" % (program, e))
    d = get(found.get("door"), "calls")
    if d is not None:
        TARGETS.append(value_claim("system calls to the first byte ≤ %d" % FIRST_CALLS_TARGET, "socket",
                                   FIRST_CALLS_TARGET, [d], "", 0,
                                   floor="C echo %s" % get(found.get("echo-c"), "calls")))
    rows = [["system calls to the first byte (target ≤ 45)", d if d is not None else "n/a"]]
    for program in ("echo-c", "echo-cpp"):
        v = get(found.get(program), "calls")
        rows[0] += [v if v is not None else "n/a", ratio(d, v)]
    table("System calls from exec to the first byte: caller on a socket (/FD), strace -f",
          ["figure", "door", "C echo", "door ÷ C", "C++ echo", "door ÷ C++"], rows)
    if detail and "door" in found:
        by = sorted(found["door"]["by_name"].items(), key=lambda kv: (-kv[1], kv[0]))
        print("\nThe door's calls to the first byte, by name:\n  " + ", ".join("%s %d" % kv for kv in by))


def baseline_table(bench, errors):
    """The start-up figures of this door and of another build of it (--baseline), run in turn in
    one run, against the C echo: first byte, system calls to it, peak resident memory."""
    a = bench.args
    doors = (("baseline", os.path.abspath(a.baseline)), ("door", bench.door))
    runs = {"baseline": [], "door": [], "echo-c": []}
    try:
        for _ in range(a.runs):
            for name, path in doors:
                bench.door = path
                runs[name].append(bench.door_visit("socket"))
            reply = int(runs["door"][-1]["key_bytes"])
            runs["echo-c"].append(bench.plain_visit("echo-c", "socket", reply))
        calls = {}
        for name, path in doors:
            bench.door = path
            calls[name] = bench.first_byte_calls("door")["calls"]
        calls["echo-c"] = bench.first_byte_calls("echo-c")["calls"]
    except (Unmeasurable, OSError) as e:
        errors.append("baseline: %s" % e)
        return
    finally:
        bench.door = doors[1][1]
    m = {k: medians(v) for k, v in runs.items()}
    rows = [["start to the caller's first byte (target ≤ 1.3 × the echo)"] +
            [fmt(m[k]["first"], " ms") for k in ("baseline", "door", "echo-c")] +
            [ratio(m["baseline"]["first"], m["echo-c"]["first"]), ratio(m["door"]["first"], m["echo-c"]["first"])],
            ["system calls to the first byte (target ≤ 45)"] + [calls[k] for k in ("baseline", "door", "echo-c")] +
            [ratio(calls["baseline"], calls["echo-c"]), ratio(calls["door"], calls["echo-c"])],
            ["peak resident memory (target ≤ 1.8 MB)"] + [fmt(m[k]["rss"], " MB") for k in ("baseline", "door", "echo-c")] +
            [ratio(m["baseline"]["rss"], m["echo-c"]["rss"]), ratio(m["door"]["rss"], m["echo-c"]["rss"])]]
    table("Start-up, this door against %s: caller on a socket (/FD), console headless, runs in turn" % a.baseline,
          ["figure", "baseline", "door", "C echo", "baseline ÷ C", "door ÷ C"], rows)


def memory_profile(bench):
    """Where the peak resident memory sits at the question, by mapping."""
    try:
        found = bench.resident_map()
    except (Unmeasurable, OSError) as e:
        print("\nresident memory: could not be measured: %s" % e)
        return
    total = sum(kb for kb, _ in found)
    print("\nResident memory at the question (socket, /FD, headless), %d kB in all; the kernel maps a "
          "program's code in whole runs (large folios, fault-around) around each page touched, so a code "
          "mapping counts nearly whole once most of its runs are touched:" % total)
    for kb, what in sorted(found, reverse=True):
        print("  %6d kB  %s" % (kb, what))


def profile(bench):
    """Where one visit's time goes: system calls from strace, counters from perf, where present."""
    memory_profile(bench)
    real = bench.door
    for tool, wrap in (("strace", ["strace", "-f", "-c", "-w", "-o"]),
                       ("perf", ["perf", "stat", "-e", "task-clock,context-switches,page-faults", "-o"])):
        if not shutil.which(tool):
            print("\n%s: skipped, not installed" % tool)
            continue
        out = bench.scratch("profile." + tool)
        wrapper = bench.scratch("profile-wrap")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s %s -- %s \"$@\"\n" % (" ".join(wrap), out, real))
        os.chmod(wrapper, 0o755)
        bench.door = wrapper
        saved_drop = bench.drop
        bench.drop = False  # the tracer needs the rights the door does not have
        try:
            # On sockets: a pty's hang-up would signal the tracer, which leads the session.
            for what, run in (("one visit (socket, /FD, headless)", lambda: bench.door_visit("socket")),
                              ("the big screen file (socket, /FD, headless)", lambda: bench.door_screen("socket")),
                              ("the big screen file (TCP with telnet, headless)", lambda: bench.door_screen("tcp"))):
                try:
                    run()
                    with open(out) as f:
                        print("\n%s of %s:\n%s" % (tool, what, f.read()))
                except (Unmeasurable, OSError) as e:
                    print("\n%s of %s: could not profile: %s" % (tool, what, e))
        finally:
            bench.door = real
            bench.drop = saved_drop
            for p in (out, wrapper):
                if os.path.exists(p):
                    os.unlink(p)


def hangup_calls(bench, errors):
    """The system calls from the read that finds the hang-up to the exit, on a socket with DOOR.SYS
    written back (strace -f, as this user: the tracer needs the rights the door does not have)."""
    if not shutil.which("strace"):
        errors.append("the hang-up's system calls: strace is not installed")
        return
    real, saved_drop = bench.door, bench.drop
    out, wrapper = bench.scratch("hangup.strace"), bench.scratch("hangup-wrap")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -f -qq -o %s -- %s \"$@\"\n" % (out, real))
    os.chmod(wrapper, 0o755)
    bench.door, bench.drop = wrapper, False
    try:
        visit = bench.door_visit("socket")
        with open(out) as f:
            lines = [l.split(None, 1)[-1].rstrip() for l in f]
        start = max(i for i, l in enumerate(lines) if re.match(r"read\(0, .*= 0$", l))
        calls = [l for l in lines[start:] if re.match(r"\w+\(", l)]
        by = {}
        for l in calls:
            name = l.split("(", 1)[0]
            by[name] = by.get(name, 0) + 1
        TARGETS.append(value_claim("hang-up to exit with the write-back: ≤ %d system calls" % HANGUP_CALLS_TARGET,
                                   "socket", HANGUP_CALLS_TARGET, [len(calls)], "", 0,
                                   floor="drop file %s" % ("written back" if visit["written"] else "NOT written")))
        print("\nThe hang-up's system calls (socket, /FD, DOOR.SYS written back; strace -f), %d by name:\n  %s" %
              (len(calls), ", ".join("%s %d" % kv for kv in sorted(by.items(), key=lambda kv: (-kv[1], kv[0])))))
    except (ValueError, Unmeasurable, OSError) as e:
        errors.append("the hang-up's system calls: %s" % (e or "no read of the hang-up"))
    finally:
        bench.door, bench.drop = real, saved_drop


def key_calls(bench):
    """The system calls of one key, from the read that takes it to the wait after the answer
    screen and its prompt, on a socket: what the door does on the line and the disk for a key."""
    if not shutil.which("strace"):
        print("\nthe key's system calls: skipped, strace not installed")
        return
    real, saved_drop = bench.door, bench.drop
    out = bench.scratch("key.strace")
    wrapper = bench.scratch("key-wrap")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -f -qq -o %s -- %s \"$@\"\n" % (out, real))
    os.chmod(wrapper, 0o755)
    bench.door, bench.drop = wrapper, False
    try:
        bench.door_visit("socket")
        with open(out) as f:
            lines = [l.split(None, 1)[-1].rstrip() for l in f]
        start = next(i for i, l in enumerate(lines) if l.startswith('read(0, "a"'))
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(("ppoll(", "poll("))), len(lines))
        calls = lines[start:end]
        print("\nThe key's system calls (socket, /FD, headless; strace -f), %d against the echo's 2:" % len(calls))
        for l in calls:
            print("  " + (l if len(l) <= 110 else l[:107] + "..."))
    except (StopIteration, Unmeasurable, OSError) as e:
        print("\nthe key's system calls: could not trace: %s" % (e or "no key read"))
    finally:
        bench.door, bench.drop = real, saved_drop
        for p in (out, wrapper):
            if os.path.exists(p):
                os.unlink(p)


def exit_floor(bench, errors):
    """Why the hang-up to exit on TCP, where nothing is written back, is what it is: the C echo made
    as large as the door exits no faster, and the door's own calls after the hang-up are few."""
    # Taken in turns, so that what else the machine does falls on all three alike.
    runs = max(bench.args.runs, 9)
    grow_kb = None
    found = {"door": [], "echo": [], "grown": []}
    try:
        for _ in range(runs):
            found["door"].append(bench.door_visit("tcp"))
            found["echo"].append(bench.plain_visit("echo-c", "tcp", 2048))
            if grow_kb is None:
                grow_kb = max(0, int((found["door"][0]["rss"] - found["echo"][0]["rss"]) * 1024))
            found["grown"].append(bench.plain_visit("echo-c", "tcp", 2048, ["-m", str(grow_kb)]))
    except (Unmeasurable, OSError) as e:
        errors.append("hang-up to exit on TCP against the echo as large as the door: %s" % e)
        return
    door, echo, grown = (medians(found[k]) for k in ("door", "echo", "grown"))
    rows = [["the door (DOOR32.SYS, nothing written back)", fmt(door["exit"], " ms"), fmt(door["rss"], " MB"),
             ratio(door["exit"], echo["exit"])],
            ["the C echo", fmt(echo["exit"], " ms"), fmt(echo["rss"], " MB"), "1.0 ×"]]
    if grown:
        rows.append(["the C echo with %d kB more resident, as large as the door" % grow_kb, fmt(grown["exit"], " ms"),
                     fmt(grown["rss"], " MB"), ratio(grown["exit"], echo["exit"])])
        rows.append(["the door against the echo as large as it", "", "", ratio(door["exit"], grown["exit"])])
    table("Hang-up to exit on loopback TCP: what ending a process of the door's size costs (medians of %d)" % runs,
          ["program", "hang-up to exit", "peak resident", "÷ the C echo"], rows)
    if not shutil.which("strace"):
        print("\nstrace: skipped, not installed")
        return
    # The door's own calls from the hang-up on, with their times.
    out = bench.scratch("exit.strace")
    wrapper = bench.scratch("exit-wrap")
    real, saved_drop = bench.door, bench.drop
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -qq -r -T -o %s -- %s \"$@\"\n" % (out, real))
    os.chmod(wrapper, 0o755)
    bench.door, bench.drop = wrapper, False  # the tracer needs the rights the door does not have
    try:
        bench.door_visit("tcp")
        with open(out) as f:
            traced = f.read().splitlines()
        # From the wait that the hang-up ended: the last ppoll before the read that found the end.
        start = max((i for i, t in enumerate(traced) if re.search(r"\bread\(0, .*= 0\b", t)), default=None)
        if start is None:
            print("\nstrace of the exit: the read of the hang-up is not in the trace")
            return
        while start > 0 and "ppoll(" not in traced[start]:
            start -= 1
        print("\nThe door's calls from the hang-up to its exit on TCP (strace -r -T, traced as this user;"
              " the trace slows each call):\n  " + "\n  ".join(t[:150] for t in traced[start:]))
    except (Unmeasurable, OSError) as e:
        print("\nstrace of the exit: %s" % e)
    finally:
        bench.door, bench.drop = real, saved_drop
        for p in (out, wrapper):
            if os.path.exists(p):
                os.unlink(p)


def build_tools(tools):
    os.makedirs(tools, exist_ok=True)
    for src, out, cmd in (("launch.c", "launch", ["cc", "-O2", "-std=c11"]),
                          ("echo.c", "echo-c", ["cc", "-O2", "-std=c11"]),
                          ("echo.cpp", "echo-cpp", ["c++", "-O2", "-std=c++20"]),
                          ("replace.c", "replace-c", ["cc", "-O2", "-std=c11"])):
        source, target = os.path.join(HERE, src), os.path.join(tools, out)
        if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(source):
            subprocess.check_call(cmd + ["-Wall", "-Wextra", "-o", target, source])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--door", default=os.path.join(ROOT, "build-bench", "hrrmph"), help="the door to measure")
    p.add_argument("--tools", default=os.path.join(ROOT, "build-bench", "bench"),
                   help="where the plain echo/copy programs are built")
    p.add_argument("--runs", type=int, default=7, help="runs of each figure; the median is shown (7)")
    p.add_argument("--crowd", type=int, default=1000,
                   help="doors waiting at once, or as many as the machine allows; 0 skips it (1000)")
    p.add_argument("--crowd-seconds", type=float, default=ANSWER_LIMIT,
                   help="length of each crowd measurement, at most the whole wait at the question, which ends at "
                        "the door's four-minute answer limit (%d); the plain programs are measured for 31 s" % ANSWER_LIMIT)
    p.add_argument("--max-runs", type=int, default=25,
                   help="runs of a line at most, while a target is undecided by the spread of its figures (25)")
    p.add_argument("--crowd-runs", type=int, default=1, help="crowd measurements; the median is shown (1)")
    p.add_argument("--idle-seconds", type=float, default=3, help="length of each idle measurement (3)")
    p.add_argument("--screen-mb", type=float, default=2, help="size of the big screen file (2)")
    p.add_argument("--lines", default="pty,socket,tcp,tty", help="caller lines to measure (pty,socket,tcp,tty)")
    p.add_argument("--no-console", action="store_true", help="skip the console figures")
    p.add_argument("--no-refresh", action="store_true", help="skip the 30-second refresh (it waits up to 33 s)")
    p.add_argument("--profile", action="store_true", help="also show strace -c and perf stat of one visit")
    p.add_argument("--as-root", action="store_true", help="run the programs as root instead of nobody")
    p.add_argument("--baseline", metavar="DOOR",
                   help="also measure another build of the door at start-up, at the key and at the hang-up on every "
                        "line, in turn with this one")
    p.add_argument("--quick", action="store_true", help="one run on a pty, no screen file, nothing at once: checks the harness")
    a = p.parse_args()
    if a.quick:
        a.runs, a.lines, a.no_console, a.idle_seconds, a.crowd = 1, "pty", True, 0.5, 0
    kinds = [k for k in a.lines.split(",") if k]
    for k in kinds:
        if k not in LINES:
            p.error("unknown line %r (pty, socket, tcp, tty)" % k)
    if not os.access(a.door, os.X_OK):
        sys.exit("bench: no door at %s (bench/run builds it)" % a.door)
    if a.baseline:
        a.baseline = os.path.abspath(a.baseline)
        if not os.access(a.baseline, os.X_OK):
            sys.exit("bench: no baseline door at %s" % a.baseline)
    build_tools(a.tools)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    for number in (signal.SIGTERM, signal.SIGHUP):  # the run's folder goes however it ends
        signal.signal(number, lambda *_: sys.exit("bench: terminated"))
    DRAINER.start()
    bench = Bench(a)
    errors = []
    try:
        print("%s, %d CPUs, runs of %d (medians), programs run as %s" %
              (os.uname().release, os.cpu_count(), a.runs, "nobody" if bench.drop else "this user"))
        results = {}
        a.replace = None
        for k in kinds:
            results[k] = main_table(bench, k, errors, with_crowd=k == kinds[0])
        if not a.quick:
            first_byte_table(bench, errors, a.profile)
        if a.baseline:
            baseline_table(bench, errors)
        if not a.no_console and "tty" in results:
            door, screen = results["tty"]
            console_table(bench, errors, door, screen)
        if not a.quick:
            hangup_calls(bench, errors)
        targets_table()
        if a.profile:
            profile(bench)
            key_calls(bench)
            exit_floor(bench, errors)
    except KeyboardInterrupt:
        errors.append("interrupted")
    finally:
        bench.cleanup()
        DRAINER.stop = True
    if errors:
        print("\nNot measured:", file=sys.stderr)
        for e in errors:
            print("  " + e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
