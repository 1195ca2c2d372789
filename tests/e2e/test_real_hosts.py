"""The door as three real hosts start it and behave: a pump that stops reading the moment the door
exits, a Door.Sys whose port line is the host's socket descriptor, configuration files named like
drop files, a local logon nobody can see, hang-up and termination signals in any state, the
sysop's shell and another node's lock while the caller waits, and a kit door's own failures."""

import fcntl
import os
import re
import select
import signal
import socket
import stat
import subprocess
import time
import unittest

from door_harness import HRRMPH, PumpThatStopsAtExit, SysopConsole, Visit, door_sys_lines, require

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
BOOTH = os.environ.get("BOOTH", "")
FAILING_DOOR = os.environ.get("FAILING_DOOR", "")


def open_to_nobody(visit):
    os.chmod(visit.dir, 0o777)
    for name in os.listdir(visit.dir):
        os.chmod(visit.path(name), 0o666)


def with_line_one(visit, line_one, name="DOOR.SYS", keep=None):
    lines = door_sys_lines(visit.read(name))
    lines[0] = line_one
    if keep:
        lines = lines[:keep]
    with open(visit.path(name), "wb") as f:
        f.write(b"\n".join(lines) + b"\n")


class LastBytesUnderAPumpThatStops(unittest.TestCase):
    def test_the_end_of_the_visit_reaches_a_caller_whose_host_stops_reading_at_exit(self):
        visit = Visit(None, sample="e2e/chain-txt-telnet")
        self.addCleanup(visit.close)
        open_to_nobody(visit)
        host = PumpThatStopsAtExit(visit, ("door.cfg", "/FD"), prefix=AS_NOBODY)
        host.wait_for("What is your complaint")
        host.caller.send("d")
        host.wait_for(r"Press \(ENTER\) to Continue")
        before = len(host.caller.raw)
        host.caller.send("\r")
        self.assertEqual(host.until_exit(), 0)
        tail = host.caller.raw[before:]
        # The door's last text, its closing clear included, and no escape sequence cut short.
        self.assertIn(b"\x1b[2J", tail)
        self.assertIsNone(re.search(rb"\x1b(\[[0-9;?]*)?$", tail), tail)
        self.assertNotIn("Press (ENTER)", host.caller.text())


class HostsConfigurationNames(unittest.TestCase):
    """A configuration file is never taken for a drop file because its name holds one's."""

    def check(self, visit, config):
        return subprocess.run([HRRMPH, "--check", config, "/FD"], cwd=visit.dir, capture_output=True, text=True,
                              timeout=20)

    def test_node1_dorinfo_cfg_and_node1_chain_txt_are_configurations(self):
        for sample, config in (("e2e/dorinfo-bare-rate", "node1-dorinfo.cfg"), ("e2e/chain-txt-telnet", "node1-chain.txt"),
                               ("e2e/dorinfo-bare-rate", "dorinfo.cfg")):
            with self.subTest(config=config):
                visit = Visit(None, sample=sample)
                self.addCleanup(visit.close)
                os.rename(visit.path("door.cfg"), visit.path(config))
                checked = self.check(visit, config)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                self.assertIn("configuration file: %s\n" % config, checked.stdout)
                self.assertRegex(checked.stdout, r"drop file: .*(DORINFO4\.DEF|chain\.txt) \((DORINFO|CHAIN\.TXT)\)")
        # The drop file named on the command line is one by its own name, and --check says so.
        visit = Visit(None, sample="e2e/chain-txt-telnet")
        self.addCleanup(visit.close)
        checked = self.check(visit, visit.path("chain.txt"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("configuration file: none (the first word is a drop file's own name)", checked.stdout)

    def test_a_visit_from_node1_dorinfo_cfg(self):
        visit = Visit(None, sample="e2e/dorinfo-bare-rate")
        self.addCleanup(visit.close)
        os.rename(visit.path("door.cfg"), visit.path("node1-dorinfo.cfg"))
        open_to_nobody(visit)
        caller = visit.start_on_host_pty(("node1-dorinfo.cfg", "/FD"), prefix=AS_NOBODY)
        caller.wait_for("What is your complaint")
        caller.send("z")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))


class SocketDescriptorOnThePortLine(unittest.TestCase):
    """Maximus NG's Door.Sys: 31 LF lines, mixed case, line 1 the host's socket descriptor."""

    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-lf")
        self.addCleanup(self.visit.close)
        os.mkdir(self.visit.path("node01"))
        os.rename(self.visit.path("DOOR.SYS"), self.visit.path("node01/Door.Sys"))
        open_to_nobody(self.visit)
        os.chmod(self.visit.path("node01"), 0o777)

    def test_com16_and_above_under_fd_is_the_callers_line(self):
        for line_one in (b"COM16:", b"COM127:"):
            with self.subTest(line_one=line_one):
                with_line_one(self.visit, line_one, "node01/Door.Sys", keep=31)
                os.chmod(self.visit.path("node01/Door.Sys"), 0o666)
                caller = self.visit.start_on_host_pty((self.visit.path("node01/Door.Sys"), "/FD"), prefix=AS_NOBODY)
                caller.wait_for("What is your complaint")
                caller.send("c")
                caller.wait_for(r"Press \(ENTER\) to Continue")
                caller.send("\r")
                self.assertEqual(self.visit.wait_exit(), 0)
                self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))
                after = door_sys_lines(self.visit.read("node01/Door.Sys"))
                self.assertEqual(after[0], line_one)  # carried back as the host wrote it

    def test_without_fd_com16_is_still_no_port(self):
        with_line_one(self.visit, b"COM16:", "node01/Door.Sys", keep=31)
        checked = subprocess.run([HRRMPH, "--check", self.visit.path("node01/Door.Sys")], cwd=self.visit.dir,
                                 capture_output=True, text=True, timeout=20)
        self.assertEqual(checked.returncode, 1)
        self.assertIn("illegal function call (error 5 at 30)", checked.stderr)


# WWIV's DOOR32.SYS on Linux: comm type 0 (local) always, seconds where the minutes belong.
WWIV_DOOR32 = b"0\n0\n38400\nHarbor Lights BBS\n1\nMorgan Reyes\nGRIPEY\n55\n7080\n1\n1\n"


class LocalLogonNobodySees(unittest.TestCase):
    """A local logon (DOOR.SYS COM0:, DOOR32.SYS comm type 0) without /FD and without a console."""

    def test_a_local_logon_without_fd_or_console_is_refused_at_once(self):
        for name, args in (("DOOR.SYS", ("door.cfg",)), ("door32.sys", ("door32.sys",))):
            with self.subTest(drop_file=name):
                visit = Visit(None, sample="e2e/door-sys-lf")
                self.addCleanup(visit.close)
                if name == "DOOR.SYS":
                    with_line_one(visit, b"COM0:")
                else:
                    with open(visit.path(name), "wb") as f:
                        f.write(WWIV_DOOR32)
                open_to_nobody(visit)
                before = visit.read(name)
                started = time.time()
                caller = visit.start_on_host_pty(args, prefix=AS_NOBODY)
                self.assertEqual(visit.wait_exit(timeout=20), 1)
                self.assertLess(time.time() - started, 10)  # not the 240-s answer limit
                caller.drain(0.2)
                self.assertNotIn(b"What is your complaint", caller.raw)
                self.assertEqual(visit.read(name), before)
                logged = visit.read("TESSRA.ERR").decode("latin-1")
                self.assertEqual(logged.count("\r\n"), 1, logged)
                self.assertIn("a local logon, and no console to show it: add /FD", logged)


class SignalsInEveryState(unittest.TestCase):
    """A hang-up or termination ends the door as carrier loss, never by the signal's default."""

    def test_a_headless_local_run_ends_on_a_signal(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                visit = Visit(None)
                self.addCleanup(visit.close)
                env = visit.door_env()
                visit.proc = subprocess.Popen([HRRMPH, "LOCAL"], cwd=visit.dir, env=env, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                              start_new_session=True)
                # Waiting at its question: blocked in its one wait, with nothing left to do.
                deadline = time.time() + 20
                while not self.waiting(visit.proc.pid):
                    self.assertLess(time.time(), deadline, "the door never came to its question")
                    time.sleep(0.05)
                os.kill(visit.proc.pid, number)
                self.assertEqual(visit.proc.wait(timeout=20), 0)

    @staticmethod
    def waiting(pid):
        try:
            with open("/proc/%d/wchan" % pid) as f:
                return "poll" in f.read()
        except OSError:
            return False


class WaitsShowWhatWasWritten(unittest.TestCase):
    def test_the_caller_hears_of_the_shell_while_it_runs(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        shell = visit.path("shell.sh")
        release = visit.path("release")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nwhile [ ! -e %s ]; do sleep 0.05; done\n" % release)
        os.chmod(shell, stat.S_IRWXU)
        console = SysopConsole(visit.dir)
        self.addCleanup(console.close)
        caller = visit.start_on_pty(env={"SYSOP_CONSOLE": console.tty, "COMSPEC": shell, "TERM": "xterm-256color",
                                         "LANG": "C.UTF-8"})
        caller.wait_for("What is your complaint")
        console.wait_for("HOME=Help")
        console.keys("F5")
        caller.wait_for_bytes(b"Sysop has exited to DOS ...", timeout=10)
        self.assertNotIn(b"I'm back", caller.raw)
        open(release, "w").close()
        caller.wait_for("I'm back. Thanks for waiting!")
        caller.send("\r")
        caller.wait_for("What is your complaint")
        caller.send("z")
        self.assertEqual(visit.wait_exit(), 0)

    @unittest.skipUnless(BOOTH, "run under ctest")
    def test_the_callers_answer_is_on_the_line_while_another_node_holds_the_lock(self):
        visit = Visit(None, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        caller = visit.start_on_socket(program=BOOTH)
        caller.wait_for("Your choice: ")
        caller.send("c")
        caller.wait_for("> ")
        lock = visit.path("COMMENTS.DAT.lock")
        with open(lock, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            caller.send("hello wall")
            caller.wait_for("hello wall")
            before = len(caller.raw)
            caller.send("\r")
            deadline = time.time() + 20
            while not any(os.path.realpath("/proc/%d/fd/%s" % (visit.proc.pid, fd)) == lock
                          for fd in os.listdir("/proc/%d/fd" % visit.proc.pid)):
                self.assertLess(time.time(), deadline, "the door never waited for the lock")
                caller.pump(0.02)
            # The line break after the answer reaches the caller while the door waits.
            caller.drain(0.5)
            self.assertIn(b"\r\n", caller.raw[before:])
        caller.wait_for("your comment is in the history")


@unittest.skipUnless(FAILING_DOOR, "run under ctest")
class KitDoorsOwnFailure(unittest.TestCase):
    def fail_with(self, mode):
        visit = Visit(None, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        before = visit.read("DOOR.SYS")
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        env = visit.door_env({"FAIL": mode})
        proc = subprocess.run([FAILING_DOOR, "door.cfg", "/FD"], cwd=visit.dir, env=env, stdin=theirs, stdout=theirs,
                              stderr=subprocess.PIPE, text=True, timeout=30)
        theirs.close()
        self.assertEqual(visit.read("DOOR.SYS"), before)
        return proc, visit.read("TESSRA.ERR").decode("latin-1")

    def test_an_exception_of_the_doors_own_is_its_text_everywhere(self):
        for mode, status, text in (("runtime", 1, "the door's exception std::runtime_error: my own error"),
                                   ("int", 1, "the door's exception of type int"),
                                   ("own", 3, "the scores file is damaged")):
            with self.subTest(mode=mode):
                proc, logged = self.fail_with(mode)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertEqual(proc.stderr, "failing: %s\n" % text)
                self.assertRegex(logged, r"^Tessera: %s ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n$" % re.escape(text))
                self.assertNotIn("illegal function call", proc.stderr.lower())


if __name__ == "__main__":
    require("nobody", "tmux", "setpriv")
    unittest.main()
