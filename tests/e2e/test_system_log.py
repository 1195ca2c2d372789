"""Failures a sysop can find afterwards: start-up texts in TESSRA.ERR, and every logged line in the
system log, even when the working directory is full or read-only. A datagram socket stands in for
the system log; the door runs as an ordinary user, since root ignores file permissions."""

import ctypes
import fcntl
import os
import pty
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from door_harness import Visit, require

AS_NOBODY = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups")
CLONE_NEWNS = 0x00020000


def private_mounts():
    """Moves this test process into a mount namespace of its own, so the file systems mounted here
    (and a log socket over /dev/log) are seen by this process and its doors only. False when the
    machine does not allow it."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return False
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    if subprocess.call(["mount", "--make-rprivate", "/"]) != 0:
        return False
    private_dev()
    return True


def private_dev():
    """Gives the namespace a /dev of its own holding what the machine's has, so that a /dev/log
    made here is never the machine's: another run of this test elsewhere removing its own would
    otherwise take ours with it."""
    real = tempfile.mkdtemp(prefix="dev-")
    subprocess.check_call(["mount", "--rbind", "/dev", real])
    subprocess.check_call(["mount", "-t", "tmpfs", "-o", "mode=0755", "none", "/dev"])
    for name in os.listdir(real):
        source, target = os.path.join(real, name), os.path.join("/dev", name)
        if name == "ptmx":
            # Opening a pty finds its devpts beside the ptmx device it opens: a bound device node
            # has no such neighbour, so ptys come from the bound devpts's own ptmx.
            os.symlink("pts/ptmx", target)
            continue
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
            continue
        if os.path.isdir(source):
            os.mkdir(target)
        else:
            open(target, "w").close()
        subprocess.check_call(["mount", "--rbind", source, target])


class LogListener:
    """Receives what syslog(3) sends to /dev/log. Where a daemon owns /dev/log, our socket is bound
    over it inside the private namespace; where nothing does, the socket is /dev/log itself."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="hrrmph-log-")
        os.chmod(self.dir, 0o755)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.created = None
        if os.path.lexists("/dev/log"):
            path = os.path.join(self.dir, "log")
            self.sock.bind(path)
            os.chmod(path, 0o666)
            subprocess.check_call(["mount", "--bind", path, "/dev/log"])
            self.mounted = True
        else:
            self.sock.bind("/dev/log")
            os.chmod("/dev/log", 0o666)
            self.created = os.stat("/dev/log").st_ino
            self.mounted = False
        self.messages = []
        # Read all the time: a datagram socket holds a few messages only, and then every sender on
        # the machine, the door included, waits in syslog(3).
        self.sock.settimeout(0.1)
        self.running = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while self.running:
            try:
                self.messages.append(self.sock.recv(65536).decode("latin-1"))
            except socket.timeout:
                pass

    def lines_of(self, pid):
        """The messages of one door process, without the priority and time stamp."""
        self.stop()
        self.sock.setblocking(False)
        try:
            while True:  # what the door sent before it ended is all queued by now
                self.messages.append(self.sock.recv(65536).decode("latin-1"))
        except BlockingIOError:
            pass
        tag = "hrrmph[%d]: " % pid
        return [m.split(tag, 1)[1].rstrip("\n") for m in self.messages if tag in m]

    def stop(self):
        self.running = False
        self.reader.join()

    def close(self):
        self.stop()
        if self.mounted:
            subprocess.call(["umount", "/dev/log"])
        elif self.created is not None and os.stat("/dev/log").st_ino == self.created:
            os.unlink("/dev/log")
        self.sock.close()
        shutil.rmtree(self.dir, ignore_errors=True)


HAVE_NAMESPACE = private_mounts()


@unittest.skipUnless(os.geteuid() == 0, "needs root and a private mount namespace")
class SystemLog(unittest.TestCase):
    def setUp(self):
        # Root can always have a mount namespace of its own: without one nothing here would be
        # tried, and every test would pass unseen.
        self.assertTrue(HAVE_NAMESPACE, "no private mount namespace (unshare, mount or setpriv failed)")
        self.log = LogListener()
        self.visit = None
        self.mount = None

    def tearDown(self):
        if self.visit:
            self.visit.close()  # ends the door if still running
        if self.mount:
            subprocess.call(["umount", self.mount])
            os.rmdir(self.mount)
        self.log.close()

    def visit_as_nobody(self, files=None, sample=None):
        self.visit = Visit(files, sample=sample)
        os.chmod(self.visit.dir, 0o777)
        for name in os.listdir(self.visit.dir):
            os.chown(self.visit.path(name), 65534, 65534)
        return self.visit

    def on_small_file_system(self, visit, read_only):
        """Moves the visit's files onto a tmpfs of their own, then fills it or makes it read-only."""
        self.mount = tempfile.mkdtemp(prefix="hrrmph-fs-")
        subprocess.check_call(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0777", "none", self.mount])
        for name in os.listdir(visit.dir):
            shutil.copy2(visit.path(name), self.mount)
            os.chown(os.path.join(self.mount, name), 65534, 65534)
        shutil.rmtree(visit.dir)
        visit.dir = self.mount
        if read_only:
            subprocess.check_call(["mount", "-o", "remount,ro", self.mount])
        else:
            fd = os.open(os.path.join(self.mount, "filler"), os.O_WRONLY | os.O_CREAT)
            try:
                while os.write(fd, b"\0" * 4096) > 0:
                    pass
            except OSError:
                pass
            os.close(fd)

    def complain(self, visit, status=0):
        caller = visit.start_on_socket(prefix=AS_NOBODY)
        caller.wait_for("What is your complaint")
        caller.send("c")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), status)

    def test_start_up_text_is_logged_in_both_places(self):
        visit = self.visit_as_nobody({"door.cfg": "C:\\BBS\\CALLER.TXT\r\nBoard\r\nKim\r\nOperator\r\n"})
        visit.start_on_socket(prefix=AS_NOBODY)
        self.assertEqual(visit.wait_exit(), 1)
        text = ("Configuration error!  You must specify the path to one of the following: USERS.SYS, "
                "PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS "
                "or TRIBBS.SYS")
        line = r"Tessera: %s ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d" % re.escape(text)
        self.assertRegex(visit.read("TESSRA.ERR").decode("latin-1"), "^%s\r\n$" % line)
        logged = self.log.lines_of(visit.proc.pid)
        self.assertEqual(len(logged), 1, logged)
        # The line standard error gets, naming the file; no node yet: no drop file was read.
        self.assertEqual(logged[0], "C:/BBS/CALLER.TXT: " + text)

    def check_failure_in_system_log(self, number, reason):
        visit = self.visit
        before = visit.read("DOOR.SYS")
        self.complain(visit, status=1)
        self.assertEqual(visit.read("DOOR.SYS"), before)
        # No empty TESSRA.ERR that would read as a run without errors.
        self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))
        logged = self.log.lines_of(visit.proc.pid)
        self.assertEqual(len(logged), 2, logged)
        # Not TESSRA.ERR's bare number: the file and why, as standard error would have it.
        self.assertEqual(logged[0], "node 4: DOOR.SYS: %s (error %d)" % (reason.lower(), number))
        self.assertEqual(logged[1], "node 4: TESSRA.ERR could not be written: " + reason)

    def test_console_problem_is_logged_escaped_in_both_places(self):
        # A telnet server sets TERM from the caller's word: ESC, CR and LF in it must not forge a
        # line or reach a terminal that reads the log.
        master, slave = pty.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.chown(os.ttyname(slave), 65534, 65534)
        visit = self.visit_as_nobody(sample="e2e/door-sys-crlf")
        term = "vt\x1b[2J\r\nTessera: forged"
        caller = visit.start_on_socket(prefix=AS_NOBODY, env={"SYSOP_CONSOLE": os.ttyname(slave), "TERM": term})
        caller.wait_for("What is your complaint")
        caller.send("z")
        self.assertEqual(visit.wait_exit(), 0)
        shown = r"vt\x1b[2J\x0d\x0aTessera: forged"
        logged = visit.read("TESSRA.ERR").decode("latin-1")
        self.assertEqual(logged.count("\r\n"), 1, logged)
        self.assertNotIn("\x1b", logged)
        self.assertIn("Tessera: sysop console ", logged)
        self.assertIn(shown, logged)
        lines = [line for line in self.log.lines_of(visit.proc.pid) if "sysop console" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertNotIn("\x1b", lines[0])
        self.assertIn(shown, lines[0])

    def test_full_working_directory(self):
        self.on_small_file_system(self.visit_as_nobody(sample="e2e/door-sys-crlf"), read_only=False)
        self.check_failure_in_system_log(61, "Disk Full")

    def test_read_only_working_directory(self):
        self.on_small_file_system(self.visit_as_nobody(sample="e2e/door-sys-crlf"), read_only=True)
        self.check_failure_in_system_log(70, "Permission denied")


if __name__ == "__main__":
    require("nobody")
    unittest.main()
