"""The host's files under a door run as an ordinary user, as hosts run doors (root would ignore
every permission): odd files are refused without hanging, planted names are never followed, a
write-back keeps the file's protection, owner, links and line ends, a set of PCBoard files lands
together, and a door killed in its write-back leaves no temporary file behind for long."""

import os
import random
import re
import resource
import socket
import stat
import subprocess
import time
import unittest

from door_harness import HRRMPH, Caller, Visit, require

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
NOBODY_UID = 65534
NOGROUP_GID = 65534
TEMP_NAME = re.compile(r"tessera")


def limit_memory():
    # A door reading /dev/zero whole must not take the machine down with it.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def start_as_nobody(visit, args=("door.cfg", "/FD"), env=None):
    """The caller on standard input and output, the door run as nobody."""
    ours, theirs = socket.socketpair()
    e = visit.door_env(env, NOBODY)
    visit.proc = subprocess.Popen([*NOBODY, HRRMPH, *args], cwd=visit.dir, env=e, stdin=theirs, stdout=theirs,
                                  stderr=subprocess.DEVNULL, preexec_fn=limit_memory)
    theirs.close()
    visit._keep.append(ours)
    visit.caller = Caller(ours.fileno())
    return ours


def give(path, uid=NOBODY_UID, gid=NOGROUP_GID, mode=0o644):
    os.chown(path, uid, gid, follow_symlinks=False)
    if not os.path.islink(path):
        os.chmod(path, mode)


def error_lines(visit):
    if not os.path.exists(visit.path("TESSRA.ERR")):
        return []
    return visit.read("TESSRA.ERR").decode("latin-1").splitlines()


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def temporaries(directory):
    return sorted(n for n in os.listdir(directory) if TEMP_NAME.search(n))


class HostFiles(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the door as nobody and to set owners")
        self.visits = []

    def tearDown(self):
        for visit in self.visits:
            visit.close()

    def visit(self, sample="e2e/door-sys-crlf", files=None, owner=NOBODY_UID):
        visit = Visit(files, sample=sample)
        self.visits.append(visit)
        os.chmod(visit.dir, 0o777)
        for name in os.listdir(visit.dir):
            give(visit.path(name), uid=owner, gid=owner if owner == 0 else NOGROUP_GID)
        return visit

    def play(self, visit, env=None, status=0):
        """A whole visit to its end, the caller answering B."""
        start_as_nobody(visit, env=env)
        caller = visit.caller
        caller.wait_for("What is your complaint")
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), status)

    def test_fifos_and_devices_end_the_run_promptly_and_stay_as_they_were(self):
        cases = []
        for what in ("fifo", "device"):
            for role in ("drop file", "configuration file"):
                visit = self.visit()
                name = "DOOR.SYS" if role == "drop file" else "door.cfg"
                os.unlink(visit.path(name))
                if what == "fifo":
                    os.mkfifo(visit.path(name), 0o666)
                else:
                    os.symlink("/dev/zero", visit.path(name))
                start_as_nobody(visit)
                cases.append((what, role, visit, name))
        for what, role, visit, name in cases:
            with self.subTest(what=what, role=role):
                # The error screens wait six seconds; a door that hangs or grows never ends.
                self.assertEqual(visit.wait_exit(timeout=25), 1)
                lines = error_lines(visit)
                self.assertEqual(len(lines), 1, lines)
                # The drop file is reported as missing where the format's check finds it.
                expected = "#  53  in Line 30 " if role == "drop file" else "#  64  in Line 0 "
                self.assertIn(expected, lines[0])
                mode = os.lstat(visit.path(name)).st_mode
                self.assertTrue(stat.S_ISFIFO(mode) if what == "fifo" else stat.S_ISLNK(mode))

    def test_a_text_file_larger_than_any_host_writes_is_refused(self):
        for name in ("DOOR.SYS", "door.cfg"):
            with self.subTest(name=name):
                visit = self.visit()
                huge = visit.read(name) + b"x" * (1 << 20)
                with open(visit.path(name), "wb") as f:
                    f.write(huge)
                start_as_nobody(visit)
                self.assertEqual(visit.wait_exit(), 1)
                self.assertIn("#  64  in Line 0 ", error_lines(visit)[0])
                self.assertEqual(visit.read(name), huge)

    def test_a_planted_link_at_any_name_of_the_write_back_is_never_followed(self):
        visit = self.visit()
        target = visit.path("TARGET")
        with open(target, "wb") as f:
            f.write(b"keep")
        give(target, mode=0o666)
        before = visit.read("DOOR.SYS")
        start_as_nobody(visit)
        caller = visit.caller
        caller.wait_for("What is your complaint")
        # The names a write-back has used, planted by another user while the caller is on.
        for name in ("DOOR.SYS.tessera-%d" % visit.proc.pid, ".tessera-%d" % visit.proc.pid,
                     "DOOR.SYS.tmp", "DOOR.SYS~"):
            os.symlink(target, visit.path(name))
            give(visit.path(name), uid=0, gid=0)
        caller.send("b")
        caller.wait_for("Press \\(ENTER\\) to Continue")
        caller.send("\r")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertEqual(visit.read("TARGET"), b"keep")
        self.assertTrue(stat.S_ISREG(os.lstat(visit.path("DOOR.SYS")).st_mode))
        self.assertNotEqual(visit.read("DOOR.SYS"), before)
        self.assertEqual(error_lines(visit), [])

    def test_a_file_the_door_may_not_write_is_left_byte_identical_and_logged(self):
        visit = self.visit()
        os.chmod(visit.path("DOOR.SYS"), 0o444)
        before = visit.read("DOOR.SYS")
        self.play(visit, status=1)  # a write-back refused is a failure
        self.assertEqual(visit.read("DOOR.SYS"), before)
        lines = error_lines(visit)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("#  70  in Line 0 ", lines[0])
        self.assertEqual(temporaries(visit.dir), [])

    def test_owner_mode_and_links_stay_as_the_host_made_them(self):
        # A root-owned file the door's user may write, in a directory it may write, and a file
        # the host also reads under a second name.
        for case in ("other owner", "hard link"):
            with self.subTest(case=case):
                visit = self.visit(owner=0 if case == "other owner" else NOBODY_UID)
                os.chmod(visit.path("DOOR.SYS"), 0o666 if case == "other owner" else 0o640)
                if case == "hard link":
                    os.link(visit.path("DOOR.SYS"), visit.path("HOST.SYS"))
                before = os.stat(visit.path("DOOR.SYS"))
                old = visit.read("DOOR.SYS")
                self.play(visit)
                after = os.stat(visit.path("DOOR.SYS"))
                self.assertNotEqual(visit.read("DOOR.SYS"), old)
                self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                                 (before.st_uid, before.st_gid, stat.S_IMODE(before.st_mode)))
                if case == "hard link":
                    self.assertEqual(visit.read("HOST.SYS"), visit.read("DOOR.SYS"))
                self.assertEqual(error_lines(visit), [])

    def test_cr_only_line_ends_come_back_cr_only(self):
        visit = self.visit()
        crlf = visit.read("DOOR.SYS")
        with open(visit.path("DOOR.SYS"), "wb") as f:
            f.write(crlf.replace(b"\r\n", b"\r"))
        self.play(visit)
        after = visit.read("DOOR.SYS")
        self.assertNotIn(b"\n", after)
        self.assertEqual(after.count(b"\r"), crlf.count(b"\r\n"))

    def test_pcboard_files_in_a_directory_the_door_cannot_write_land_together(self):
        # The files are the door's to write, the node directory is not: no replacement can be
        # made there, so every file of the set must be written in place, not only the first.
        for sample, drop in (("pcboard-144-byte", "PCBOARD.SYS"), ("users-sys-1520-alias", "USERS.SYS")):
            with self.subTest(sample=sample):
                visit = self.visit(sample="e2e/" + sample)
                names = sorted(os.listdir(visit.dir))
                before = {name: visit.read(name) for name in names}
                os.chmod(visit.dir, 0o755)
                self.play(visit)
                after = {name: visit.read(name) for name in names}
                self.assertNotEqual(after["PCBOARD.SYS"], before["PCBOARD.SYS"])  # the minutes came back
                if drop == "USERS.SYS":
                    self.assertEqual(after["USERS.SYS"][39], 1)  # the host sees the door ran
                self.assertEqual({n: len(b) for n, b in after.items()}, {n: len(b) for n, b in before.items()})
                self.assertEqual(sorted(os.listdir(visit.dir)), names)

    def test_a_drop_file_linked_from_elsewhere_is_written_back_at_its_target(self):
        visit = self.visit()
        real_dir = Visit(None)
        self.visits.append(real_dir)
        os.chmod(real_dir.dir, 0o777)
        real = real_dir.path("door.sys")
        os.rename(visit.path("DOOR.SYS"), real)
        os.symlink(real, visit.path("DOOR.SYS"))
        give(visit.path("DOOR.SYS"))
        before = read_file(real)
        self.play(visit)
        self.assertTrue(os.path.islink(visit.path("DOOR.SYS")))
        self.assertNotEqual(read_file(real), before)
        self.assertEqual(os.stat(real).st_uid, NOBODY_UID)
        self.assertEqual(error_lines(visit), [])

    def test_a_node_directory_with_a_backslash_in_its_name_is_written_back(self):
        visit = self.visit()
        node = visit.path("node\\1")
        os.mkdir(node)
        give(node, mode=0o777)
        os.rename(visit.path("DOOR.SYS"), os.path.join(node, "DOOR.SYS"))
        before = read_file(os.path.join(node, "DOOR.SYS"))
        with open(visit.path("door.cfg"), "wb") as f:
            f.write(b"%PCBDIR%DOOR.SYS\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n")
        self.play(visit, env={"PCBDIR": node + "/"})
        self.assertEqual(error_lines(visit), [])
        self.assertNotEqual(read_file(os.path.join(node, "DOOR.SYS")), before)
        self.assertEqual(temporaries(node), [])

    def test_a_root_door_follows_no_other_users_link_anywhere_on_the_path(self):
        # Each case: the path the host's door.cfg names, and the links another user planted on it.
        for case in ("directory link", "second link of a chain"):
            with self.subTest(case=case):
                visit = self.visit(owner=0)
                secret = visit.path("secret")
                os.mkdir(secret, 0o700)
                os.rename(visit.path("DOOR.SYS"), os.path.join(secret, "DOOR.SYS"))
                before = read_file(os.path.join(secret, "DOOR.SYS"))
                if case == "directory link":
                    os.symlink("secret", visit.path("drop"))
                    give(visit.path("drop"))
                    drop = "drop/DOOR.SYS"
                else:
                    pub = visit.path("pub")
                    os.mkdir(pub)
                    os.chmod(pub, 0o1777)
                    os.mkdir(visit.path("node"))
                    os.symlink("../pub/DOOR.SYS", visit.path("node/DOOR.SYS"))
                    os.symlink(os.path.join(secret, "DOOR.SYS"), os.path.join(pub, "DOOR.SYS"))
                    give(os.path.join(pub, "DOOR.SYS"))
                    drop = "node/DOOR.SYS"
                with open(visit.path("door.cfg"), "wb") as f:
                    f.write(b"%s\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n" % drop.encode())
                caller = visit.start_on_socket()
                # Refused as the drop file is read: nothing of root's file reaches the caller.
                self.assertEqual(visit.wait_exit(timeout=25), 1)
                self.assertNotIn("Morgan", caller.text())
                self.assertEqual(read_file(os.path.join(secret, "DOOR.SYS")), before)
                lines = error_lines(visit)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("#  70  in Line ", lines[0])

    def test_a_root_door_reads_nothing_through_another_users_link(self):
        # The node folder others may write, as hosts set them up; another user links a name the
        # door reads to a root-only file.
        for case in ("drop file", "screen"):
            with self.subTest(case=case):
                visit = self.visit(owner=0)
                secret = visit.path("secret")
                os.mkdir(secret, 0o700)
                shadow = os.path.join(secret, "shadow")
                if case == "drop file":
                    lines = visit.read("DOOR.SYS").split(b"\r\n")
                    lines[9] = b"Secret Sysop"
                    with open(shadow, "wb") as f:
                        f.write(b"\r\n".join(lines))
                    name = "DOOR.SYS"
                    os.remove(visit.path(name))
                else:
                    with open(shadow, "wb") as f:
                        f.write(b"root:$6$rounds=5000$secret\r\n")
                    name = "HRRMPH.ANS"
                os.chmod(shadow, 0o600)
                os.symlink(shadow, visit.path(name))
                give(visit.path(name))
                caller = visit.start_on_socket()
                self.assertEqual(visit.wait_exit(timeout=25), 1)
                seen = caller.text()
                self.assertNotIn("Secret", seen)
                self.assertNotIn("root:", seen)
                self.assertNotIn(b"root:", caller.raw)
                lines = error_lines(visit)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("#  70  in Line ", lines[0])
                self.assertTrue(os.path.islink(visit.path(name)))

    def test_a_node_folder_swapped_for_a_link_while_root_doors_run_never_leads_them_elsewhere(self):
        # Another user who may write the node's parent folder swaps the node folder for a link to
        # a root-only folder and back, as fast as it can, while root's doors read and write back
        # the node's drop file (each caller hangs up at once).
        visit = self.visit(owner=0)
        secret = visit.path("secret")
        os.mkdir(secret, 0o700)
        with open(os.path.join(secret, "DOOR.SYS"), "wb") as f:
            f.write(visit.read("DOOR.SYS").replace(b"Morgan Reyes", b"Secret Sysop"))
        kept = read_file(os.path.join(secret, "DOOR.SYS"))
        node = visit.path("node")
        os.mkdir(node)
        give(node, mode=0o777)
        os.rename(visit.path("DOOR.SYS"), os.path.join(node, "DOOR.SYS"))
        with open(visit.path("door.cfg"), "wb") as f:
            f.write(b"node/DOOR.SYS\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n")
        # (A pause between swaps, shorter than a door's walk, so that the doors are not held up
        # on the folder's lock by the swaps themselves.)
        swap = ("import ctypes, os, time\nos.chdir(%r)\nos.symlink('secret', 'swap')\n"
                "libc = ctypes.CDLL(None, use_errno=True)\n"
                "while True:\n    libc.renameat2(-100, b'node', -100, b'swap', 2)\n    time.sleep(0.0002)\n"
                % visit.dir)
        swapper = subprocess.Popen([*NOBODY, "/usr/bin/python3", "-c", swap])
        self.addCleanup(swapper.kill)
        runs = int(os.environ.get("HRRMPH_SWAP_RUNS", "200"))
        deadline = time.time() + float(os.environ.get("HRRMPH_SWAP_SECONDS", "10"))
        done = statuses = 0
        # Doors that meet the link end on the error screen's pause: a batch runs at once.
        while done < runs and time.time() < deadline:
            batch = []
            for _ in range(25):
                ours, theirs = socket.socketpair()
                proc = subprocess.Popen([HRRMPH, "door.cfg", "/FD"], cwd=visit.dir, env=visit.door_env(),
                                        stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
                theirs.close()
                ours.shutdown(socket.SHUT_WR)  # the caller hangs up at once, and hears what is sent
                batch.append((proc, ours))
            for proc, ours in batch:
                seen = b""
                ours.settimeout(20)
                try:
                    while chunk := ours.recv(65536):
                        seen += chunk
                except (socket.timeout, ConnectionResetError):
                    pass
                ours.close()
                statuses += proc.wait(timeout=30) != 0
                done += 1
                self.assertNotIn(b"Secret", seen)
            self.assertEqual(read_file(os.path.join(secret, "DOOR.SYS")), kept)
        swapper.kill()
        swapper.wait()
        print("%d root doors ran while the folder was swapped, %d met the link" % (done, statuses))
        self.assertGreaterEqual(done, 30)
        self.assertEqual(sorted(os.listdir(secret)), ["DOOR.SYS"])
        self.assertGreater(statuses, 0, "no door met the link: the race did not run")

    def test_a_line_the_door_only_carries_may_hold_any_bytes_and_goes_back_as_it_came(self):
        # The shape one host writes: 31 lines, LF ends, its own port name, the password hash as
        # raw bytes on line 14.
        hashed = bytes.fromhex("6068b008d70be330f9b080addfc8311701")
        for case in ("carried line", "read line"):
            with self.subTest(case=case):
                visit = self.visit(sample="e2e/door-sys-lf")
                lines = visit.read("DOOR.SYS").split(b"\n")[:31]
                lines[0] = b"COM8:"
                if case == "carried line":
                    lines[13] = hashed
                else:
                    lines[9] = b"Morgan\x00\x01Reyes"  # the caller's name
                with open(visit.path("DOOR.SYS"), "wb") as f:
                    f.write(b"\n".join(lines) + b"\n")
                with open(visit.path("door.cfg"), "wb") as f:
                    f.write(b"DOOR.SYS\nHarbor Lights BBS\nKim\nOperator\n")
                before = visit.read("DOOR.SYS")
                caller = visit.start_on_host_pty(prefix=NOBODY)
                if case == "read line":
                    self.assertEqual(visit.wait_exit(timeout=25), 1)
                    self.assertEqual(visit.read("DOOR.SYS"), before)
                    lines = error_lines(visit)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("#  5  in Line 30 ", lines[0])
                    continue
                caller.wait_for("What is your complaint")
                caller.send("b")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)
                after = visit.read("DOOR.SYS").split(b"\n")
                self.assertEqual(after[13], hashed)
                self.assertEqual(after[0], b"COM8:")
                self.assertEqual(error_lines(visit), [])

    def test_a_door_killed_in_its_write_back_leaves_no_temporary_for_the_next_run(self):
        visit = self.visit()
        original = visit.read("DOOR.SYS")
        rng = random.Random(4242)
        left = 0
        deadline = time.time() + 40
        tries = 0
        while tries < 300 and time.time() < deadline:
            tries += 1
            ours, theirs = socket.socketpair()
            # The caller hangs up at once: the door goes straight to its write-back.
            proc = subprocess.Popen([*NOBODY, HRRMPH, "door.cfg", "/FD"], cwd=visit.dir, env=visit.door_env(prefix=NOBODY),
                                    stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
            theirs.close()
            ours.close()
            time.sleep(rng.uniform(0, 0.012))
            proc.kill()
            proc.wait()
            data = visit.read("DOOR.SYS")
            # Always a whole file: the host's, or one the door wrote completely.
            self.assertEqual(len(re.split(rb"\r\n", data)), len(re.split(rb"\r\n", original)), tries)
            if temporaries(visit.dir):
                left += 1
        self.assertGreaterEqual(tries, 100)
        # A run that ends normally removes whatever the killed ones left.
        ours, theirs = socket.socketpair()
        proc = subprocess.Popen([*NOBODY, HRRMPH, "door.cfg", "/FD"], cwd=visit.dir, env=visit.door_env(prefix=NOBODY),
                                stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
        theirs.close()
        ours.close()
        self.assertEqual(proc.wait(timeout=20), 0)
        self.assertEqual(temporaries(visit.dir), [], "%d of %d killed runs had left one" % (left, tries))
        self.assertEqual(error_lines(visit), [])


if __name__ == "__main__":
    require("nobody")
    unittest.main()
