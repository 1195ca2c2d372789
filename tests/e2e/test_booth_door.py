"""The third example door, last callers and a voting booth, driven as a caller drives it: the
menu's keys, a comment typed with editing keys, a vote kept in the file every node shares, the
history paged at the caller's real height, UTF-8 text for UTF-8 and CP437 callers, and the
command line every door on the kit answers."""

import fcntl
import os
import signal
import stat
import subprocess
import time
import unittest

import pyte

from door_harness import AS_NOBODY, Visit, build_against_installed_kit, door_sys_lines
from test_telnet_hosts import start_door32

BOOTH = os.environ.get("BOOTH", os.path.join(os.path.dirname(__file__), "..", "..", "build", "examples", "booth",
                                              "booth"))


def start(visit, rows=25, encoding="cp437", args=("door.cfg", "/FD")):
    caller = visit.start_on_socket(args=args, program=BOOTH, encoding=encoding)
    # The terminal answers the door's size probe from its own screen.
    caller.screen = pyte.Screen(80, rows)
    caller.stream = pyte.Stream(caller.screen)
    return caller


def start_on_host_pty(visit):
    """The booth as Linux hosts start doors: a cooked pty that is standard input and output."""
    return visit.start_on_host_pty(program=BOOTH)


def start_door32_telnet(visit):
    """A telnet host writing DOOR32.SYS (comm type 2): the accepted socket is the door's by its
    number, and the caller is a telnet client."""
    caller, _ = start_door32(visit, program=BOOTH)
    return caller


def lock_holders(path):
    """The processes /proc/locks shows holding a lock on the file at path."""
    st = os.stat(path)
    holders = []
    with open("/proc/locks") as f:
        for line in f:
            words = line.split()
            if "->" in words:  # a waiter, not a holder
                continue
            major, minor, inode = words[5].split(":")
            if int(inode) == st.st_ino and os.makedev(int(major, 16), int(minor, 16)) == st.st_dev:
                holders.append(int(words[4]))
    return holders


def has_open(pid, path):
    """Whether process pid has the file at path open."""
    try:
        return any(os.path.realpath(os.path.join("/proc/%d/fd" % pid, fd)) == path
                   for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def gone(pid):
    """Whether process pid has ended (a zombie has ended: its files and locks are released)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class BoothVisit(unittest.TestCase):
    def visit(self, files=None):
        visit = Visit(files or {}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        return visit

    def test_comment_typed_with_editing_keys_and_a_vote_are_kept(self):
        for line, starter in (("socket", start), ("host pty", start_on_host_pty),
                              ("DOOR32.SYS telnet", start_door32_telnet)):
            with self.subTest(line=line):
                visit = self.visit()
                self.comment_and_vote(visit, starter(visit))
                visit.close()

    def test_a_fifo_planted_as_the_activity_log_holds_no_node(self):
        visit = self.visit()
        os.mkfifo(visit.path("ACTIVITY.LOG"), 0o666)
        caller = start(visit)
        caller.wait_for("Your choice: ")  # the booth logs "came in" first
        caller.send("g")
        caller.wait_for("Leave the booth")
        caller.send("y")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertTrue(stat.S_ISFIFO(os.lstat(visit.path("ACTIVITY.LOG")).st_mode))

    def comment_and_vote(self, visit, caller):
        caller.wait_for("Your choice: ")
        self.assertIn("Welcome, Morgan Reyes", caller.text())
        caller.send("x")  # not on the menu: nothing happens
        caller.send("c")
        caller.wait_for("> ")
        # Left arrow, a letter put in, Backspace (DEL), Ctrl-W erasing a word.
        caller.send("Helo\x1b[D\x1b[Dl\x1b[C\x1b[C there junk\x17\x7f!\r")
        caller.wait_for("Press Enter")
        self.assertEqual(visit.read("COMMENTS.DAT"), b"Morgan Reyes|Hello there!\n")
        caller.send("\r")
        caller.wait_for("Your choice: ")
        caller.send("v")
        caller.wait_for("What should the sysop do next")
        caller.send("2")
        caller.wait_for("Press Enter")
        self.assertEqual(visit.read("VOTES.DAT"), b"Morgan Reyes|2\n")
        self.assertIn("1 votes so far", caller.text())
        self.assertIn("#" * 40, caller.text())
        caller.send("\r")
        caller.wait_for("Your choice: ")
        caller.send("g")
        caller.wait_for("Leave the booth")
        caller.send("y")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertIn(b"Morgan Reyes|", visit.read("CALLERS.DAT"))
        # One line a sysop's tools split by tabs, although the door's name and the caller's have
        # spaces.
        fields = visit.read("ACTIVITY.LOG").decode().rstrip("\n").split("\n")[-1].split("\t")
        self.assertRegex(fields[0], r"^\d\d-\d\d-\d{4}$")
        self.assertRegex(fields[1], r"^\d\d:\d\d:\d\d$")
        self.assertEqual(fields[2:], ["Last Callers & Voting Booth", "4", "Morgan Reyes", "voted 2"])

    def test_history_pauses_at_the_callers_real_height(self):
        comments = "".join("Pat Doe|comment %d\n" % n for n in range(1, 121)).encode()
        for rows in (24, 50):
            with self.subTest(rows=rows):
                visit = self.visit({"COMMENTS.DAT": comments})
                caller = start(visit, rows=rows)
                caller.wait_for("Your choice: ")
                caller.send("h")
                caller.wait_for("More \\(Y/n/=\\)")
                # A page is the window (the height less one) less the prompt's row; the title's box
                # and blank line share the first.
                shown = rows - 2 - 4
                self.assertIn(b"comment %d\x1b" % shown, caller.raw)
                self.assertNotIn(b"comment %d\x1b" % (shown + 1), caller.raw)
                caller.send("n")
                caller.wait_for("Your choice: ")
                visit.close()

    def test_utf8_text_arrives_right_for_utf8_and_cp437_callers(self):
        for encoding, flag in (("utf-8", "/UTF8"), ("cp437", "/CP437")):
            with self.subTest(encoding=encoding):
                visit = self.visit()
                caller = start(visit, encoding=encoding, args=("door.cfg", "/FD", flag))
                caller.wait_for("Your choice: ")
                caller.send("v")
                caller.wait_for("Not now")
                # The face is a character of UTF-8; CP437 has it only for a control byte.
                self.assertIn("Café \u263a corner" if encoding == "utf-8" else "Café ? corner", caller.text())
                self.assertIn("Café".encode(encoding), caller.raw)
                visit.close()


class SharedData(unittest.TestCase):
    """Nodes in one folder share the door's data files: votes cast at once are all kept, and a
    node killed while it holds a file's lock leaves the file as it was for the next node."""

    def setUp(self):
        self.first = Visit({}, sample="e2e/door-sys-lf")
        self.addCleanup(self.first.close)
        self.second = Visit({})
        self.addCleanup(self.second.close)
        # Node 2, another caller, with its drop file and configuration beside node 4's.
        lines = door_sys_lines(self.first.read("DOOR.SYS"))
        lines[3], lines[9] = b"2", b"Pat Doe"
        os.mkdir(self.first.path("node2"))
        os.chmod(self.first.path("node2"), 0o755)
        with open(self.first.path("node2/DOOR.SYS"), "wb") as f:
            f.write(b"\n".join(lines))
        with open(self.first.path("node2.cfg"), "w") as f:
            f.write("%s\nHarbor Lights BBS\nKim\nOperator\n" % self.first.path("node2/DOOR.SYS"))
        self.votes = self.first.path("VOTES.DAT")
        self.lock = self.votes + ".lock"

    def start_second(self):
        return start(self.second, args=(self.first.path("node2.cfg"), "/FD"))

    @staticmethod
    def at_the_vote(caller):
        caller.wait_for("Your choice: ")
        caller.send("v")
        caller.wait_for("Not now")

    def wait_until(self, condition, callers, what):
        deadline = time.time() + 20
        while not condition():
            self.assertLess(time.time(), deadline, what)
            for caller in callers:
                caller.pump(0.02)

    def test_two_nodes_voting_at_once_keep_both_votes(self):
        callers = [start(self.first), self.start_second()]
        for caller in callers:
            self.at_the_vote(caller)
        # Another node holds the file while both vote: each waits for it, neither writes past it.
        with open(self.lock, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            callers[0].send("1")
            callers[1].send("2")
            doors = (self.first.proc.pid, self.second.proc.pid)
            self.wait_until(lambda: all(has_open(pid, self.lock) for pid in doors), callers,
                            "both nodes never waited for the lock")
            self.assertFalse(os.path.exists(self.votes))
        for caller in callers:
            caller.wait_for("Press Enter")
        self.assertEqual(sorted(self.first.read("VOTES.DAT").splitlines()), [b"Morgan Reyes|1", b"Pat Doe|2"])
        self.assertTrue(any("2 votes so far" in caller.text() for caller in callers))

    def test_a_node_killed_holding_the_lock_leaves_the_file_whole(self):
        before = b"Ann Lee|1\nBob Cho|3\n"
        with open(self.votes, "wb") as f:
            f.write(before)
        open(self.lock, "w").close()
        os.chmod(self.lock, 0o666)
        # The node is held just after it takes the vote file's lock (and only that lock), so
        # the kill lands while it holds it.
        hold = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", self.lock, "-e", "trace=flock", "-e",
                "inject=flock:delay_exit=60000000"]
        caller = self.first.start_on_socket(program=BOOTH, prefix=hold)
        self.at_the_vote(caller)
        caller.send("1")
        self.wait_until(lambda: lock_holders(self.lock), [caller], "the node never took the lock")
        (door,) = lock_holders(self.lock)
        self.assertNotEqual(door, os.getpid())
        os.kill(door, signal.SIGSTOP)
        os.kill(door, signal.SIGKILL)
        self.first.proc.kill()  # the holder lets the killed node go
        self.wait_until(lambda: gone(door), [caller], "the node outlived SIGKILL")
        self.assertEqual(lock_holders(self.lock), [])
        self.assertEqual(self.first.read("VOTES.DAT"), before)
        # The next node takes the lock and adds its vote to the file as it was.
        second = self.start_second()
        self.at_the_vote(second)
        second.send("2")
        second.wait_for("Press Enter")
        self.assertIn("3 votes so far", second.text())
        self.assertEqual(self.first.read("VOTES.DAT"), before + b"Pat Doe|2\n")


class InstalledKit(unittest.TestCase):
    """The booth built outside the tree, with find_package(Tessera) and with pkg-config, warnings
    as errors: nothing it includes lies outside tessera/."""

    def test_booth_builds_against_the_installed_kit(self):
        build_against_installed_kit(self, "booth", werror=True)


class CommandLine(unittest.TestCase):
    def test_help_version_check_and_watch(self):
        run = lambda *args: subprocess.run([BOOTH, *args], capture_output=True, text=True, timeout=20)
        # The kit's summary, and the door's own lines under it.
        usage = run("--help").stdout
        self.assertIn("booth --watch [NODE]", usage)
        self.assertTrue(usage.endswith("\nThe booth keeps CALLERS.DAT, COMMENTS.DAT and VOTES.DAT beside CONFIG.\n"), usage)
        self.assertEqual(run("--version").stdout, "booth (Last Callers & Voting Booth) 1.0.0\n")
        watch = run("--watch")
        self.assertEqual(watch.returncode, 0)
        self.assertIn("booth", watch.stdout)
        visit = Visit({}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        checked = subprocess.run([BOOTH, "--check", "door.cfg"], cwd=visit.dir, capture_output=True, text=True,
                                 timeout=20)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
