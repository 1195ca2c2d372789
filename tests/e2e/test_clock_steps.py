"""The time of day steps an hour back when summer time ends and an hour forward when it begins
(TZ=Europe/Berlin, the clock run by libfaketime): a caller idle at the question across the step
is still there, with the minutes left the step did not touch."""

import calendar
import os
import subprocess
import time
import unittest

from door_harness import Visit, door_sys_lines

# The moments (UTC) Berlin's clocks change in 2026: 03:00 CEST becomes 02:00 CET, and 02:00 CET
# becomes 03:00 CEST.
FALL_BACK = calendar.timegm((2026, 10, 25, 1, 0, 0, 0, 0, 0))
SPRING_FORWARD = calendar.timegm((2026, 3, 29, 1, 0, 0, 0, 0, 0))
LEAD = 3  # seconds from the door's start to the step: time to reach the question
# libfaketime reaches the door through the loader: the same door, linked against the shared C
# library.
DOOR = os.environ.get("HRRMPH_PRELOADABLE", os.path.join(os.path.dirname(__file__), "..", "..", "build",
                                                         "hrrmph_preloadable"))


def faketime(step):
    """The prefix that runs a command with the wall clock LEAD seconds before `step`; the steady
    clock is left alone, as a clock change leaves it."""
    return ["env", "TZ=Europe/Berlin", "FAKETIME_DONT_FAKE_MONOTONIC=1", "faketime", "-f",
            "%+ds" % (step - LEAD - int(time.time()))]


def faked(pid):
    """Whether libfaketime is in the door: the process itself or, as faketime runs it, its child."""
    with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
        family = [pid] + [int(c) for c in children.read().split()]
    for each in family:
        with open("/proc/%d/maps" % each) as maps:
            if "libfaketime" in maps.read():
                return True
    return False


class ClockSteps(unittest.TestCase):
    def setUp(self):
        try:
            shown = subprocess.run(faketime(FALL_BACK) + ["date", "+%Z %H:%M"], capture_output=True, text=True,
                                   timeout=10).stdout.strip()
        except (OSError, subprocess.TimeoutExpired) as e:
            shown = str(e)
        if shown not in ("CEST 02:59", "CEST 03:00"):
            self.fail("faketime does not set the clock here (scripts/deps.sh test installs it): %r" % shown)

    def test_an_idle_caller_stays_at_the_question_across_a_step(self):
        for name, step in (("summer time ends", FALL_BACK), ("summer time begins", SPRING_FORWARD)):
            with self.subTest(name):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                before = int(door_sys_lines(visit.read("DOOR.SYS"))[18])
                caller = visit.start_on_socket(prefix=faketime(step), program=DOOR)
                started = time.monotonic()
                caller.wait_for("What is your complaint")
                self.assertTrue(faked(visit.proc.pid), "libfaketime never reached the door: no step to test")
                # Until a few seconds past the step: the old count took it for a day or an hour
                # of idle time within one second.
                while time.monotonic() - started < LEAD + 3 and caller.pump(0.1):
                    pass
                self.assertIsNone(visit.proc.poll(), caller.text())
                self.assertNotIn("Keyboard timeout", caller.text())
                self.assertNotIn("time has expired", caller.text())
                caller.send("c")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)
                self.assertFalse(os.path.exists(visit.path("TESSRA.ERR")))
                self.assertGreaterEqual(int(door_sys_lines(visit.read("DOOR.SYS"))[18]), before - 1)


if __name__ == "__main__":
    unittest.main()
