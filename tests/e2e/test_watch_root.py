"""Root's --watch looks into every user's run directory. Another user (nobody) plants directories
and listeners for it: root lists only the run directories that are their named user's own, and a
listener that drips, floods or sends escape sequences holds the listing up no longer than a
moment, grows it by nothing and reaches root's terminal escaped.

Each test has a /tmp and /run/user of its own (a private mount namespace), so what it plants and
what it lists is its alone, whatever else runs on the machine."""

import os
import pwd
import re
import subprocess
import tempfile
import time
import unittest

from door_harness import HRRMPH, Tmux, Visit, door_sys_lines

SOURCE = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

# Listeners as another user would plant them. argv: a directory and its mode, then
# "kind:socket name" pairs. Prints "ready" once all listen; the flooder writes how much it sent.
PLANTER = r"""
import os, socket, sys, threading, time
directory, mode = sys.argv[1], int(sys.argv[2], 8)
os.makedirs(directory, exist_ok=True)
os.chmod(directory, mode)

def drip(c):
    for b in b"8\tSlow Sam\t9":
        c.sendall(bytes([b])); time.sleep(1)

def flood(c, name):
    sent = 0
    try:
        while True:
            sent += c.send(b"F" * 65536)
            with open(os.path.join(directory, name + ".sent"), "w") as f: f.write(str(sent))
    except OSError:
        pass

def answer(c, text, hold=False):
    c.recv(100); c.sendall(text)
    if hold:
        time.sleep(30)  # the line is never ended, and the listener never hangs up

# Replies of a given length around the watcher's 512-byte limit, and more than one line.
def sized(node, letter, length):
    head = b"%d\t" % node
    return head + letter * (length - len(head) - 2) + b"\t5\n"

REPLIES = {
    "named": lambda node: b"%d\tCaller %d\t5\n" % (node, node),
    "limit": lambda node: sized(node, b"B", 512),
    "past": lambda node: sized(node, b"C", 513),
    "lines": lambda node: b"%d\tAnn\t5\n%d\tBob\t9\n" % (node, node),
}

def quietly(target, args):
    try:
        target(*args)
    except OSError:
        pass  # the watcher hung up: what a listener it no longer wants sees

def serve(kind, name):
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(directory, name))
    if kind == "stuck":  # a node that hangs: one connection waits, the next is turned away
        s.listen(0)
        time.sleep(600)
    s.listen(8)
    while True:
        c, _ = s.accept()
        if kind == "drip": target, args = drip, (c,)
        elif kind == "flood": target, args = flood, (c, name)
        elif kind in REPLIES: target, args = answer, (c, REPLIES[kind](int(name[4:name.index("-")])))
        elif kind == "held": target, args = answer, (c, b"16\t" + b"H" * 509, True)
        else: target, args = answer, (c, b"7\t\x1b]0;planted\x07\x1b[2JPlanted\t5\n")
        threading.Thread(target=quietly, args=(target, args), daemon=True).start()

for pair in sys.argv[3:]:
    kind, name = pair.split(":")
    threading.Thread(target=serve, args=(kind, name), daemon=True).start()
time.sleep(0.5)
print("ready", flush=True)
time.sleep(600)
"""


class PrivateTmp:
    """A mount namespace with empty /tmp and /run/user, held open by a sleeping process."""

    def __init__(self):
        # A checkout under /tmp (a CI clone, say) stays reachable: its folder is bound back into
        # the empty /tmp from a view of the real one kept outside it.
        self.saved = tempfile.mkdtemp(prefix="tessera-tmp-view-", dir="/var/tmp")
        keep = sorted({path.split("/")[2] for path in (os.path.realpath(HRRMPH), os.path.realpath(SOURCE))
                       if path.startswith("/tmp/")})
        binds = "".join(" && mkdir -p /tmp/%s && mount --bind %s/%s /tmp/%s" % (top, self.saved, top, top)
                        for top in keep)
        self.holder = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
             "mount --bind /tmp %s && mount -t tmpfs -o mode=1777 tmpfs /tmp%s && umount -l %s"
             " && mount -t tmpfs -o mode=755 tmpfs /run/user"
             " && echo ready && exec sleep 600" % (self.saved, binds, self.saved)], stdout=subprocess.PIPE, text=True)
        if self.holder.stdout.readline().strip() != "ready":
            # Only root gets here, and root can always have one: nothing would be tried without it.
            raise AssertionError("no private mount namespace here (unshare --mount failed)")
        # Entering a mount namespace moves to its root: the working directory is named again.
        self.prefix = ["nsenter", "-t", str(self.holder.pid), "-m", "--wd=/", "--"]

    def prefix_in(self, directory):
        return self.prefix[:-2] + ["--wd=" + directory, "--"]

    def run(self, *command, **options):
        return subprocess.run(self.prefix + list(command), capture_output=True, **options)

    def close(self):
        self.holder.kill()
        self.holder.wait()
        self.holder.stdout.close()
        os.rmdir(self.saved)


@unittest.skipUnless(os.geteuid() == 0, "root's view of other users' nodes")
class RootWatch(unittest.TestCase):
    def setUp(self):
        self.ns = PrivateTmp()
        self.addCleanup(self.ns.close)
        self.nobody = pwd.getpwnam("nobody").pw_uid
        self.planters = []
        # The visits live outside /tmp: the namespace's /tmp is its own.
        self.old_tempdir = tempfile.tempdir
        tempfile.tempdir = "/var/tmp"
        self.addCleanup(setattr, tempfile, "tempdir", self.old_tempdir)

    def tearDown(self):
        for planter in self.planters:
            planter.kill()
            planter.wait()
            planter.stdout.close()

    def plant(self, directory, mode, *listeners, user=NOBODY):
        self.plant_all([(user, directory, mode, listeners)])

    def plant_all(self, plantings):
        """Listeners planted at once, each (user prefix, directory, its mode, listeners)."""
        started = [subprocess.Popen(self.ns.prefix + user + ["/usr/bin/python3", "-c", PLANTER, directory, mode,
                                                             *listeners], stdout=subprocess.PIPE, text=True)
                   for user, directory, mode, listeners in plantings]
        self.planters += started
        for planter in started:
            self.assertEqual(planter.stdout.readline().strip(), "ready")

    def watch_list(self, limit=(), pass_fds=()):
        started = time.monotonic()
        listed = self.ns.run("env", "-u", "XDG_RUNTIME_DIR", *limit, "/usr/bin/time", "-f", "maxrss=%M", HRRMPH,
                             "--watch", text=True, timeout=60, pass_fds=pass_fds)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout, time.monotonic() - started, int(re.search(r"maxrss=(\d+)", listed.stderr).group(1))

    def nobody_door(self, node, name=b"Morgan Reyes"):
        """A door run as nobody, as a host runs it, with no runtime directory of its own."""
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        lines = door_sys_lines(visit.read("DOOR.SYS"))
        lines[3] = b"%d" % node
        lines[9] = name
        with open(visit.path("DOOR.SYS"), "wb") as f:
            f.write(b"\r\n".join(lines))
        os.chmod(visit.dir, 0o777)
        for entry in os.listdir(visit.dir):
            os.chmod(visit.path(entry), 0o666)
        caller = visit.start_on_socket(prefix=self.ns.prefix_in(visit.dir) + ["env", "-u", "XDG_RUNTIME_DIR"] + NOBODY)
        caller.wait_for("What is your complaint")
        return visit, caller

    def test_planted_directories_and_misbehaving_listeners(self):
        own = "/tmp/hrrmph-%d" % self.nobody
        # Named for no user, named for another user, and nobody's own: only the last is read.
        self.plant("/tmp/hrrmph-x", "777", "escape:node7.sock", "escape:node7-1.sock")
        self.plant("/tmp/hrrmph-0", "700", "escape:node7-2.sock")
        self.plant("/tmp/hrrmph-1000", "700", "escape:node7-3.sock")
        self.plant(own, "700", "drip:node8-4.sock", "flood:node9-5.sock", "escape:node10-6.sock")
        visit, caller = self.nobody_door(11, name=b"Evil\x1b]0;owned\x1b\\\x1b[2J\tTab")

        listed, took, maxrss = self.watch_list()
        rows = listed.splitlines()
        self.assertEqual(rows[0], "hrrmph nodes:")  # whose nodes they are
        rows = rows[1:]
        self.assertNotIn("\x1b", listed)
        self.assertNotIn("\x07", listed)
        self.assertEqual([r.split()[0] for r in rows[1:]], ["8", "9", "10", "11"], listed)
        # A reply dripped a byte a second is cut off; a flood without a line end is cut short.
        self.assertLess(took, 10, listed)
        self.assertLess(maxrss, 64 * 1024, "the watcher grew to %d kB" % maxrss)
        sent = int(open_in_ns(self.ns, own + "/node9-5.sock.sent"))
        self.assertLess(sent, 16 << 20, "the watcher kept taking the flood")
        self.assertRegex(rows[2], r"^\s+9\s+\?\s+\?\s+5$")
        # Escapes shown as text, a TAB in a name kept out of the columns.
        self.assertIn(r"\x1b]0;planted\x07\x1b[2JPlanted", rows[3])
        self.assertRegex(rows[4], r"^\s+11  Evil\\x1b\]0;owned\\x1b\\\\\\x1b\[2J\\x09Tab\s+\d+ min\s+%d$" % visit.proc.pid)

        # Writable by others, nobody's own directory is no longer one root reads.
        self.ns.run("chmod", "0733", own, check=True)
        listed, _, _ = self.watch_list()
        self.assertIn("No node of hrrmph is running", listed)
        self.ns.run("chmod", "0700", own, check=True)
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)

    def test_which_run_directories_root_reads(self):
        """Each case is a user of its own (uid 2000 + node) planting a node of its own: root reads
        a directory that is the named user's and that nobody else may change, whatever else its
        mode allows."""
        cases = [
            # node, where, its mode, who owns it if not the user named, the parent's mode, the
            # parent's owner if not the user named (/run/user only), listed
            (1, "tmp", "700", None, None, None, True),
            (2, "tmp", "755", None, None, None, True),
            (3, "tmp", "750", None, None, None, True),
            (4, "tmp", "720", None, None, None, False),   # the group may write
            (5, "tmp", "702", None, None, None, False),   # anybody may write
            (6, "tmp", "1777", None, None, None, False),
            (7, "tmp", "700", 2099, None, None, False),   # another user's, named for this one
            (8, "link", "700", None, None, None, False),  # a link to a directory of the user's
            (9, "run", "700", None, "700", None, True),
            (10, "run", "755", None, "755", None, True),
            (11, "run", "700", None, "777", None, False),  # the runtime directory anybody may change
            (12, "run", "700", None, "755", 2099, False),  # the runtime directory another user's
            (13, "run", "720", None, "700", None, False),
        ]
        plantings = []
        for node, where, mode, owner, parent_mode, parent_owner, _ in cases:
            uid = 2000 + node
            user = ["setpriv", "--reuid=%d" % (owner or uid), "--regid=%d" % (owner or uid), "--clear-groups"]
            directory = "/tmp/hrrmph-%d" % uid
            if where == "link":
                directory = "/tmp/real-%d" % uid
                self.ns.run("sh", "-c", "mkdir -m 700 %s && ln -s %s /tmp/hrrmph-%d && chown -h %d:%d %s /tmp/hrrmph-%d"
                            % (directory, directory, uid, uid, uid, directory, uid), check=True)
            elif where == "run":
                parent = "/run/user/%d" % uid
                directory = parent + "/hrrmph"
                self.ns.run("sh", "-c", "mkdir -m %s %s %s && chown %d:%d %s %s" % (
                    parent_mode, parent, directory, parent_owner or uid, parent_owner or uid, parent, directory),
                    check=True)
                self.ns.run("chown", "%d:%d" % (uid, uid), directory, check=True)
            plantings.append((user, directory, mode, ["named:node%d-%d.sock" % (node, 100 + node)]))
        self.plant_all(plantings)
        listed, _, _ = self.watch_list()
        rows = listed.splitlines()[2:]
        self.assertEqual([int(r.split()[0]) for r in rows], [n for n, *_, shown in cases if shown], listed)
        for row in rows:
            node = int(row.split()[0])
            self.assertRegex(row, r"^\s+%d  Caller %d\s+5 min\s+%d$" % (node, node, 100 + node))

    def test_how_much_of_a_reply_root_takes(self):
        """One line of at most 512 bytes: what lies past the first line end or the limit is not
        the node's to say, and a listener that never ends its line holds the listing up no longer
        than the limit takes to arrive."""
        self.plant("/tmp/hrrmph-%d" % self.nobody, "700", "limit:node12-1.sock", "past:node13-2.sock",
                   "lines:node14-3.sock", "held:node16-4.sock")
        listed, took, _ = self.watch_list()
        rows = {int(r.split()[0]): r for r in listed.splitlines()[2:]}
        self.assertEqual(sorted(rows), [12, 13, 14, 16], listed)
        self.assertRegex(rows[12], r"^\s+12  B{507}  5 min\s+1$")       # 512 bytes: whole
        self.assertRegex(rows[13], r"^\s+13  C{508}   min\s+2$")        # 513: the last 2 cut off
        self.assertRegex(rows[14], r"^\s+14  Ann\s+5 min\s+3$")         # the first line only
        self.assertRegex(rows[16], r"^\s+16  \?\s+\?\s+4$")
        self.assertLess(took, 1.5, "a reply at its limit was waited on as if more could come")

    def test_a_run_directory_another_user_took_in_tmp_gives_way_to_a_private_one(self):
        """nobody has no runtime directory; another user (2001) made /tmp/hrrmph-<nobody's uid>
        first, and a stand-in's name beside it: nobody's node is watched all the same, in a
        directory only nobody can have made, and the log says where."""
        taken = "/tmp/hrrmph-%d" % self.nobody
        other = ["setpriv", "--reuid=2001", "--regid=2001", "--clear-groups"]
        self.plant_all([(other, taken, "777", ["named:node50-1.sock"]),
                        (other, taken + ".aaaaaa", "777", ["named:node51-2.sock"])])
        visit, caller = self.nobody_door(11)
        own = subprocess.run(self.ns.prefix_in(visit.dir) + ["env", "-u", "XDG_RUNTIME_DIR"] + NOBODY +
                             [HRRMPH, "--watch"], capture_output=True, text=True, timeout=60)
        self.assertEqual(own.returncode, 0, own.stderr)
        self.assertEqual([r.split()[0] for r in own.stdout.splitlines()[2:]], ["11"], own.stdout)
        self.assertIn("Morgan Reyes", own.stdout)
        self.assertIn(taken + ": not a private directory of this user's", own.stderr)
        listed, _, _ = self.watch_list()
        self.assertEqual([r.split()[0] for r in listed.splitlines()[2:]], ["11"], listed)
        logged = visit.read("TESSRA.ERR").decode("latin-1")
        self.assertRegex(logged, r"watch socket %s: .*; offered in %s\.\w{6} instead" % (taken, taken))
        self.assertNotIn(taken + ".aaaaaa", logged)
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)

    def test_more_nodes_than_descriptors_are_all_asked(self):
        """Root's watcher with 24 descriptors, 10 of them left open by its parent, and 40 nodes:
        each node is asked, none taken for another user's for want of a descriptor; a hung node
        that takes no connection is said to be one."""
        self.plant("/tmp/hrrmph-%d" % self.nobody, "700", *["named:node%d-%d.sock" % (n, 100 + n) for n in range(1, 41)],
                   "stuck:node41-141.sock")
        left_open = [os.open(os.devnull, os.O_RDONLY) for _ in range(10)]
        try:
            listed, _, _ = self.watch_list(limit=("prlimit", "--nofile=24:24"), pass_fds=left_open)
        finally:
            for fd in left_open:
                os.close(fd)
        rows = listed.splitlines()[2:]
        self.assertEqual(len(rows), 41, listed)
        for node, row in zip(range(1, 41), rows):
            self.assertRegex(row, r"^\s+%d  Caller %d\s+5 min\s+%d$" % (node, node, 100 + node))
        self.assertRegex(rows[40], r"^\s+41  \(not taking connections\)\s+141$")

    def test_root_lists_but_does_not_attach(self):
        """Attaching hands the watcher's terminal to the door's process; root may list a node run
        as another user but never gives it root's terminal."""
        visit, caller = self.nobody_door(97)
        listed, _, _ = self.watch_list()
        self.assertIn("Morgan Reyes", listed)
        tmux = Tmux(" ".join(self.ns.prefix + ["env", "-u", "XDG_RUNTIME_DIR", HRRMPH, "--watch", "97"]), visit.dir)
        self.addCleanup(tmux.close)
        self.assertNotEqual(tmux.exit_code(), 0)
        self.assertIn("runs as another user", tmux.capture())
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)


def open_in_ns(ns, path):
    return ns.run("cat", path, text=True, check=True).stdout


if __name__ == "__main__":
    unittest.main()
