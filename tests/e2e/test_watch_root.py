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

def answer(c, text):
    c.recv(100); c.sendall(text)

def quietly(target, args):
    try:
        target(*args)
    except OSError:
        pass  # the watcher hung up: what a listener it no longer wants sees

def serve(kind, name):
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(directory, name)); s.listen(8)
    while True:
        c, _ = s.accept()
        if kind == "drip": target, args = drip, (c,)
        elif kind == "flood": target, args = flood, (c, name)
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
            raise unittest.SkipTest("no private mount namespace here (unshare --mount failed)")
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

    def plant(self, directory, mode, *listeners):
        planter = subprocess.Popen(self.ns.prefix + NOBODY + ["/usr/bin/python3", "-c", PLANTER, directory, mode,
                                                              *listeners], stdout=subprocess.PIPE, text=True)
        self.planters.append(planter)
        self.assertEqual(planter.stdout.readline().strip(), "ready")

    def watch_list(self):
        started = time.monotonic()
        listed = self.ns.run("env", "-u", "XDG_RUNTIME_DIR", "/usr/bin/time", "-f", "maxrss=%M", HRRMPH, "--watch",
                             text=True, timeout=60)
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
