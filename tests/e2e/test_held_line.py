"""A caller who holds the door's output with XOFF, and a door that pauses at a start-up error with
a caller on the line: neither may hold the node for ever or burn a core."""

import os
import time
import unittest

from door_harness import Visit, door_sys_lines


def cpu_seconds_until_exit(proc, timeout=30):
    """Reaps the door, returning its exit code and the CPU time it used."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_utime + usage.ru_stime
        time.sleep(0.05)
    raise AssertionError("door did not end within %s s" % timeout)


class HeldLine(unittest.TestCase):
    def setUp(self):
        self.visit = Visit(None, sample="e2e/door-sys-crlf")

    def tearDown(self):
        self.visit.close()

    def test_a_caller_holding_the_output_still_runs_out_of_time(self):
        lines = door_sys_lines(self.visit.read("DOOR.SYS"))
        lines[17], lines[18] = b"60", b"1"  # one minute left: the time limit is already reached
        with open(self.visit.path("DOOR.SYS"), "wb") as f:
            f.write(b"\r\n".join(lines))
        before = os.stat(self.visit.path("DOOR.SYS")).st_mtime_ns
        caller = self.visit.start_on_host_pty()
        caller.wait_for_bytes(b"\x1b[6n")  # answered by the caller's terminal
        caller.send(b"\x13")  # Ctrl-S: the title screen that follows is held
        started = time.time()
        self.assertEqual(self.visit.wait_exit(timeout=60), 0)
        self.assertLess(time.time() - started, 30)
        self.assertNotIn(b"What is your complaint", caller.raw)
        self.assertGreater(os.stat(self.visit.path("DOOR.SYS")).st_mtime_ns, before, "no write-back")
        self.assertEqual(len(door_sys_lines(self.visit.read("DOOR.SYS"))), len(lines))
        self.assertFalse(os.path.exists(self.visit.path("TESSRA.ERR")))

    def test_a_start_up_error_pause_sleeps(self):
        os.remove(self.visit.path("DOOR.SYS"))
        self.visit.start_on_socket()
        code, cpu = cpu_seconds_until_exit(self.visit.proc)
        self.assertEqual(code, 1)
        self.assertIn(b"ERROR #  53 ", self.visit.read("TESSRA.ERR"))
        self.assertLess(cpu, 0.5, "six seconds of pauses must not burn a core")


if __name__ == "__main__":
    unittest.main()
