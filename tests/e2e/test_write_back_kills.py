"""A PCBoard write-back killed at random moments: the real door, in a USERS.SYS visit that changes
the caller's users record, PCBOARD.SYS and USERS.SYS, is killed (SIGKILL) at a random delay after
the caller's last key, and the next run of the door in that folder must find, once it has read
its files, every set all old or all new and no temporary file or journal left behind.

The kills are spread over the time a whole write-back takes here: measured first by timing
uninterrupted visits from the last key to the door's exit, then narrowed to twice the earliest
kill that found the write-back over. Each way a host's file is replaced is covered: by a rename,
written in place for a second name (a hard link), and a file of another owner (the door as root
on nobody's files, and as nobody on root's in a folder open to it). Run as root, the door runs as
nobody, as hosts run doors, except where the case is root's.

TESSERA_E2E_KILLS sets how many kills in all (default 240, shared by the cases)."""

import os
import random
import re
import multiprocessing
import socket
import struct
import subprocess
import time
import unittest

from door_harness import HRRMPH, Caller, Visit, require

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
NOBODY_UID = 65534
NOGROUP_GID = 65534
SAMPLE = "e2e/users-sys-1520-alias"
NAMES = ("USERS", "PCBOARD.SYS", "USERS.SYS")
LEFT_BEHIND = re.compile(r"tessera")
RECORD_NUMBER = 23  # in PCBOARD.SYS: the caller's record in the shared users file
RECORD_LENGTH = 400
CITY = (25, 24)  # in the users record
# Fields that follow the clock: a visit a minute later writes other bytes there.
# PCBOARD.SYS: minutes used and minutes left; USERS.SYS: the time of day it was written.
CLOCK_FIELDS = {"PCBOARD.SYS": [54, 55, 109, 110], "USERS.SYS": range(134, 140)}
MEASURED_VISITS = 3
WORKERS_PER_CASE = 2
MIN_SPREAD = 0.002  # seconds: one kill that ran early must not squeeze the later ones to nothing


def old_files(visit):
    """The set as the host leaves it, made so that a write-back changes every file of it: the users
    record names an older city than USERS.SYS carries (the door writes the USERS.SYS one back), and
    PCBOARD.SYS holds a count of minutes used that no visit writes."""
    files = {name: bytearray(visit.read(name)) for name in NAMES}
    record = struct.unpack_from("<h", files["PCBOARD.SYS"], RECORD_NUMBER)[0]
    start = (record - 1) * RECORD_LENGTH + CITY[0]
    files["USERS"][start:start + CITY[1]] = b"OLD TOWN, WA".ljust(CITY[1])
    struct.pack_into("<h", files["PCBOARD.SYS"], 54, -1)
    return {name: bytes(data) for name, data in files.items()}


def masked(data, name):
    data = bytearray(data)
    for i in CLOCK_FIELDS.get(name, ()):
        if i < len(data):
            data[i] = 0
    return bytes(data)


class Folder:
    """One node folder of one case and the door's runs in it, driven by a process of its own."""

    def __init__(self, case, kills):
        self.case = case
        self.kills = kills
        self.visit = Visit(None, sample=SAMPLE)
        as_root = os.geteuid() == 0
        self.prefix = NOBODY if as_root and case != "root on nobody's file" else []
        if as_root:
            os.chmod(self.visit.dir, 0o777)
            owner = 0 if case == "another's file" else NOBODY_UID
            for name in os.listdir(self.visit.dir):
                os.chown(self.visit.path(name), owner, owner if owner == 0 else NOGROUP_GID)
                os.chmod(self.visit.path(name), 0o666 if case == "another's file" else 0o644)
        self.old = old_files(self.visit)
        self.owners = {name: self.owner(name) for name in NAMES}
        self.second_names = {}
        if case == "hard link":
            # The host's own second names, in a folder beside the node's.
            os.mkdir(self.visit.path("host"))
            for name in ("PCBOARD.SYS", "USERS.SYS"):
                self.second_names[name] = self.visit.path("host/" + name)
                os.link(self.visit.path(name), self.second_names[name])
        self.new = None
        self.window = 0.0
        self.states = {"old": 0, "new": 0}
        self.interrupted = 0  # kills that left a journal for the next run to land
        self.half_new = 0  # kills that left the set neither all old nor all new
        self.latest = 0.0
        self.failure = None
        self.visit.door_env(prefix=self.prefix)  # its run directory, made here to be removed here

    def restore(self):
        # In place, so that owners, modes and second names stay as the case made them.
        for name, data in self.old.items():
            with open(self.visit.path(name), "r+b") as f:
                f.write(data)
                f.truncate()

    def start(self):
        ours, theirs = socket.socketpair()
        env = self.visit.door_env(prefix=self.prefix)
        proc = subprocess.Popen([*self.prefix, HRRMPH, "door.cfg", "/FD"], cwd=self.visit.dir, env=env,
                                stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        return proc, Caller(ours.fileno()), ours

    def to_last_key(self):
        """A run driven to the caller's last key; returns it and when the key went."""
        proc, caller, sock = self.start()
        caller.wait_for("What is your complaint")
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        return proc, caller, sock, time.monotonic()

    def owner(self, name):
        st = os.stat(self.visit.path(name))
        return st.st_uid, st.st_gid, st.st_mode

    def files(self):
        return {name: self.visit.read(name) for name in NAMES}

    def measure(self):
        """Uninterrupted visits: what a whole write-back leaves, and how long it takes to the exit."""
        times = []
        for _ in range(MEASURED_VISITS):
            self.restore()
            proc, caller, sock, sent = self.to_last_key()
            deadline = sent + 30
            # The caller keeps reading: a door hands a caller back only once its last words are taken.
            while proc.poll() is None and time.monotonic() < deadline:
                if not caller.pump(0.01):
                    time.sleep(0.001)
            code = proc.wait(timeout=1)
            times.append(time.monotonic() - sent)
            sock.close()
            assert code == 0, "%s: an uninterrupted visit ended with %d" % (self.case, code)
            written = self.files()
            for name in NAMES:
                assert written[name] != self.old[name], "%s: the visit left %s as it was" % (self.case, name)
            self.new = {name: masked(data, name) for name, data in written.items()}
        self.window = max(times)

    def state(self, files):
        kinds = set()
        for name, data in files.items():
            if data == self.old[name]:
                kinds.add("old")
            elif masked(data, name) == self.new[name]:
                kinds.add("new")
            else:
                kinds.add("torn " + name)
        return kinds

    def kill_once(self, delay):
        self.restore()
        proc, caller, sock, sent = self.to_last_key()
        while (wait := sent + delay - time.monotonic()) > 0:
            if not caller.pump(wait):
                time.sleep(wait)
        # On a busy machine this thread may run late: what counts is when the kill went.
        delay = time.monotonic() - sent
        proc.kill()
        proc.wait()
        sock.close()
        left = sorted(n for n in os.listdir(self.visit.dir) if LEFT_BEHIND.search(n))
        self.interrupted += any(n.startswith(".tessera-set-") for n in left)
        killed = self.state(self.files())
        self.half_new += killed != {"old"} and killed != {"new"}
        # The next run in the folder lands or drops what the kill left before it reads the set.
        proc, caller, sock = self.start()
        try:
            caller.wait_for("What is your complaint")
            now = self.files()
        finally:
            proc.kill()
            proc.wait()
            sock.close()
        kinds = self.state(now)
        left = sorted(n for n in os.listdir(self.visit.dir) if LEFT_BEHIND.search(n))
        where = "%s, killed %.1f ms after the last key: " % (self.case, delay * 1000)
        assert len(kinds) == 1 and kinds <= {"old", "new"}, where + "the kill left %s, the next run found %s" % (
            sorted(killed), sorted(kinds))
        assert left == [], where + "left behind %s" % left
        for name in NAMES:
            assert self.owner(name) == self.owners[name], where + "%s changed owner or mode" % name
        for name, second in self.second_names.items():
            with open(second, "rb") as f:
                assert f.read() == now[name], where + "the second name of %s differs" % name
        self.states[kinds.pop()] += 1
        return delay, killed == {"new"} and not left  # whether the write-back was over before the kill

    def run(self, results):
        """In a process of its own, so that no other folder's work delays its kills."""
        try:
            self.measure()
            rng = random.Random()
            # The write-back is only part of the time to the exit: once a kill finds it over, the
            # later delays keep to twice that one, so that most of them fall before or inside it.
            latest = self.window
            for _ in range(self.kills):
                delay, over = self.kill_once(rng.uniform(0, latest))
                if over:
                    latest = max(min(latest, 2 * delay), MIN_SPREAD)
            self.latest = latest
        except Exception as e:
            self.failure = str(e)
        results.send({k: getattr(self, k) for k in ("states", "interrupted", "half_new", "window", "latest", "failure")})
        results.close()

    def close(self):
        self.visit.close()


class WriteBackKills(unittest.TestCase):
    def test_every_killed_set_is_all_old_or_all_new_once_the_next_run_has_started(self):
        cases = ["rename", "hard link"]
        if os.geteuid() == 0:
            cases += ["root on nobody's file", "another's file"]
        total = int(os.environ.get("TESSERA_E2E_KILLS", "240"))
        per_folder = max(1, total // (len(cases) * WORKERS_PER_CASE))
        folders = [Folder(case, per_folder) for case in cases for _ in range(WORKERS_PER_CASE)]
        fork = multiprocessing.get_context("fork")
        try:
            pipes, workers = [], []
            for f in folders:
                ours, theirs = fork.Pipe(duplex=False)
                workers.append(fork.Process(target=f.run, args=(theirs,)))
                workers[-1].start()
                theirs.close()
                pipes.append(ours)
            for f, pipe, worker in zip(folders, pipes, workers):
                vars(f).update(pipe.recv())
                worker.join()
            for f in folders:
                self.assertIsNone(f.failure)
        finally:
            for f in folders:
                f.close()
        summary = {}
        for f in folders:
            s = summary.setdefault(f.case, [0, 0, 0, 0, 0.0, 0.0])
            s[0] += f.states["old"]
            s[1] += f.states["new"]
            s[2] += f.interrupted
            s[3] += f.half_new
            s[4] = max(s[4], f.window)
            s[5] = max(s[5], f.latest)
        for case, (old, new, interrupted, half_new, window, latest) in summary.items():
            print("%s: %d kills, the exit after %.1f ms, kills until %.1f ms; the next run found %d sets all old, "
                  "%d all new; %d kills left a journal, %d left the set half-new"
                  % (case, old + new, window * 1000, latest * 1000, old, new, interrupted, half_new))
        # Kills that all fell before the write-back or after it would prove nothing.
        self.assertGreater(sum(s[2] for s in summary.values()), 0, "no kill fell while a set landed")


if __name__ == "__main__":
    require("nobody")
    unittest.main()
