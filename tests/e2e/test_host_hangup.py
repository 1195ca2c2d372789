"""A host that removes its drop files the moment the caller hangs up (Maximus-style hosts do, some
24 ms after the hang-up): the door neither writes the file again nor waits for a screen nobody
sees, and says once in the log what the host did. The same lookup, with the file missing before
the visit, is a plain "file not found" naming the file."""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time
import unittest

from door_harness import HRRMPH, Visit

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []
NOBODY_UID = 65534
NOGROUP_GID = 65534
# The host's own folders are lower case; the drop file's name is as the host writes it.
NODE = os.path.join("max3", "bbs", "node1")
DROP = "DORINFO1.DEF"
# An upper bound that a loaded two-core machine still meets, far below the 2-second error banner
# the door used to wait out after a hang-up.
PROMPT_EXIT = 1.0


def node_visit():
    visit = Visit(None, sample="e2e/dorinfo-bare-rate")
    os.makedirs(visit.path(NODE))
    os.rename(visit.path("DORINFO4.DEF"), visit.path(os.path.join(NODE, DROP)))
    os.remove(visit.path("door.cfg"))
    # The node is the door's user's, as a host's node folders are: its log goes in the working folder.
    for root, _, files in os.walk(visit.dir):
        for name in [root] + [os.path.join(root, f) for f in files]:
            if AS_NOBODY:
                os.chown(name, NOBODY_UID, NOGROUP_GID)
    return visit


def start_as_host(visit, drop, through_shell=False):
    """The door as the host starts it: `hrrmph <drop file> /FD` on one cooked pty that is its
    standard input, output and controlling terminal; standard error is kept for the test.
    through_shell runs it under `sh -c` without exec, as Maximus-style hosts do: the shell is then
    the session leader the hang-up wakes, so a door the test holds stopped stays stopped."""
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def become_session_leader():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = visit.door_env({"TERM": "xterm", "LANG": "C.UTF-8"}, AS_NOBODY)
    command = [*AS_NOBODY, HRRMPH, drop, "/FD"]
    if through_shell:
        command = ["sh", "-c", 'trap "" HUP; "$@"; exit $?', "sh", *command]
    proc = subprocess.Popen(command, cwd=visit.dir, env=env, stdin=slave, stdout=slave,
                            stderr=subprocess.PIPE, preexec_fn=become_session_leader)
    os.close(slave)
    visit.proc = proc
    visit._keep.append(proc.stderr)
    return master


def read_until(master, needle, timeout=20):
    got = b""
    deadline = time.time() + timeout
    while needle not in got and time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
            # The caller's terminal answers the door's cursor-position query.
            if b"\x1b[6n" in chunk:
                os.write(master, b"\x1b[1;1R")
    if needle not in got:
        raise AssertionError("caller never saw %r; got %r" % (needle, got[-400:]))


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_for_state(pid, state, timeout=10):
    deadline = time.time() + timeout
    while process_state(pid) != state:
        if time.time() > deadline:
            raise AssertionError("process %d never reached state %s" % (pid, state))
        time.sleep(0.001)


def log_lines(visit):
    path = visit.path("TESSRA.ERR")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("latin-1").splitlines()


class HostRemovesDropFileAtHangUp(unittest.TestCase):
    def test_removed_after_the_hang_up_is_not_written_again_and_the_door_leaves_at_once(self):
        visit = node_visit()
        self.addCleanup(visit.close)
        drop = visit.path(os.path.join(NODE, DROP))
        master = start_as_host(visit, drop, through_shell=True)
        read_until(master, b"What is your complaint")
        door = int(subprocess.check_output(["pgrep", "-P", str(visit.proc.pid)]).split()[0])
        # The host's removal must land before the door's write-back, as it did under the slow
        # host, whatever this machine's speed: the door is held still across hang-up and removal.
        os.kill(door, signal.SIGSTOP)
        wait_for_state(door, "T")
        os.close(master)  # the caller hangs up
        hung_up = time.monotonic()
        time.sleep(0.02)  # the host's own delay before it removes its files
        self.assertEqual(process_state(door), "T", "the door ran on before the host removed its file")
        os.remove(drop)
        os.kill(door, signal.SIGCONT)
        code = visit.proc.wait(timeout=30)
        took = time.monotonic() - hung_up
        stderr = visit.proc.stderr.read().decode("latin-1")

        self.assertEqual(code, 0)  # the visit ran to its end; the host discarded its file on purpose
        self.assertLess(took, PROMPT_EXIT, "the door took %.2f s to leave after the hang-up" % took)
        self.assertFalse(os.path.exists(drop), "the removed drop file was written again")
        self.assertEqual(sorted(os.listdir(visit.path(NODE))), [])
        # The host's normal way of ending a visit: no error anywhere (a notice in the system log).
        self.assertEqual(log_lines(visit), [])
        self.assertEqual(stderr, "")

    def test_a_hang_up_with_the_file_still_there_writes_it_back(self):
        visit = node_visit()
        self.addCleanup(visit.close)
        drop = visit.path(os.path.join(NODE, DROP))
        before = os.stat(drop).st_mtime_ns
        master = start_as_host(visit, drop)
        read_until(master, b"What is your complaint")
        os.close(master)
        self.assertEqual(visit.proc.wait(timeout=30), 0)
        self.assertTrue(os.path.exists(drop))
        self.assertNotEqual(os.stat(drop).st_mtime_ns, before)
        self.assertEqual(log_lines(visit), [])

    def test_a_write_back_refused_after_the_hang_up_is_logged_without_the_banner_wait(self):
        visit = node_visit()
        self.addCleanup(visit.close)
        if not AS_NOBODY:
            self.skipTest("needs root to give the drop file to another user")
        drop = visit.path(os.path.join(NODE, DROP))
        os.chown(drop, 0, 0)
        os.chmod(drop, 0o444)  # the host's file, which the door may read but not write
        before = visit.read(os.path.join(NODE, DROP))
        master = start_as_host(visit, drop)
        read_until(master, b"What is your complaint")
        os.close(master)
        hung_up = time.monotonic()
        code = visit.proc.wait(timeout=30)
        took = time.monotonic() - hung_up
        self.assertEqual(code, 1)
        self.assertLess(took, PROMPT_EXIT, "the door took %.2f s to leave after the hang-up" % took)
        self.assertEqual(visit.read(os.path.join(NODE, DROP)), before)
        self.assertIn("ERROR #  70 ", "\n".join(log_lines(visit)))


class DropFileMissingBeforeTheVisit(unittest.TestCase):
    def test_a_missing_file_in_an_existing_folder_is_file_not_found_naming_it(self):
        visit = node_visit()
        self.addCleanup(visit.close)
        drop = visit.path(os.path.join(NODE, DROP))
        os.remove(drop)
        # Named in capitals, as DOS-minded hosts and sysops write it: the folders are still found.
        master = start_as_host(visit, drop.upper())
        try:
            code = visit.proc.wait(timeout=30)
        finally:
            os.close(master)
        stderr = visit.proc.stderr.read().decode("latin-1")
        self.assertEqual(code, 1)
        self.assertIn("hrrmph: " + drop + ": file not found (error 53", stderr)
        self.assertNotIn("error 76", stderr)
        lines = log_lines(visit)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("ERROR #  53 ", lines[0])
        self.assertFalse(os.path.exists(drop))


if __name__ == "__main__":
    unittest.main()
