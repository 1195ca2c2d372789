"""The fourth example door, a teleconference, and the kit's nodes under it: callers on nodes of one
door see who is in and hear each other's lines; another user's node is never seen; a node killed
outright is gone from the list and troubles nobody; a line waits for a caller who is typing."""

import os
import signal
import subprocess
import time
import unittest

from door_harness import AS_NOBODY, Visit, build_against_installed_kit, door_sys_lines, run_directory

TELECONFERENCE = os.environ.get("TELECONFERENCE", os.path.join(os.path.dirname(__file__), "..", "..", "build",
                                                               "examples", "teleconference", "teleconference"))
NAMES = {1: "Morgan Reyes", 2: "Pat Doe", 3: "Sam Hill"}


def open_to_the_door(path):
    """A node run as another user must read its drop file and write it back."""
    for root, _, files in os.walk(path):
        os.chmod(root, 0o777)
        for name in files:
            os.chmod(os.path.join(root, name), 0o666)


class Conference(unittest.TestCase):
    def node(self, number, run_dir=None, prefix=()):
        """Node `number` of the door, its caller on a socket; nodes given one run directory (one
        user's) are the door's nodes together."""
        visit = Visit({}, sample="e2e/door-sys-lf", run_dir=run_dir)
        self.addCleanup(visit.close)
        lines = door_sys_lines(visit.read("DOOR.SYS"))
        lines[3], lines[9] = str(number).encode(), NAMES[number].encode()
        with open(visit.path("DOOR.SYS"), "wb") as f:
            f.write(b"\n".join(lines))
        if prefix:
            open_to_the_door(visit.dir)
        caller = visit.start_on_socket(program=TELECONFERENCE, prefix=prefix)
        caller.wait_for("> ")
        return visit, caller

    def who(self, caller):
        """The nodes in the conference's list of who is in, as this caller's next "/who" shows them."""
        head = b"Node  Caller"
        seen = caller.raw.count(head)
        caller.send("/who\r")
        deadline = time.time() + 10
        while caller.raw.count(head) == seen or b"> " not in caller.raw[caller.raw.rfind(head):]:
            self.assertLess(time.time(), deadline, "no list came:\n" + caller.text())
            caller.pump(0.05)
        screen = caller.text()
        listing = screen[screen.rfind("Node  Caller"):].splitlines()[1:]
        return [line.split()[0] for line in listing if line.strip() and line.split()[0].isdigit()]

    def test_a_line_typed_on_one_node_shows_on_the_other_within_a_second(self):
        shared = run_directory()
        _, first = self.node(1, shared)
        _, second = self.node(2, shared)
        # The second counts from the Enter, once node 1 has echoed the line: a loaded test machine
        # may be slow to start a door reading, which is not what is measured here.
        first.send("hello from node one")
        first.wait_for("hello from node one")
        first.send("\r")
        deadline = time.time() + 1
        while "Morgan Reyes (node 1): hello from node one" not in second.text():
            self.assertLess(time.time(), deadline, "node 2 never showed the line:\n" + second.text())
            second.pump(0.02)
        # The waiting prompt is drawn again below the line, ready for an answer.
        second.send("and back\r")
        first.wait_for(r"Pat Doe \(node 2\): and back")

    def test_who_is_in_another_users_node_and_a_killed_node(self):
        shared = run_directory()
        _, first = self.node(1, shared)
        second_visit, second = self.node(2, shared)
        # Another user's node of the same door: it never hears this user's nodes, nor they it.
        _, other = self.node(3, prefix=AS_NOBODY)
        self.assertEqual(self.who(first), ["1", "2"])
        self.assertIn("in the conference (you)", first.text())
        self.assertEqual(self.who(other), ["3"])
        os.kill(second_visit.proc.pid, signal.SIGKILL)
        second_visit.proc.wait()
        self.assertEqual(self.who(first), ["1"])
        first.send("anyone?\r")
        first.wait_for("Nobody else is here yet")
        self.assertNotIn("rror", first.text())
        other.send("just me\r")
        other.wait_for("Nobody else is here yet")

    def test_a_line_waits_while_the_caller_types_and_shows_at_the_next_prompt(self):
        shared = run_directory()
        _, first = self.node(1, shared)
        _, second = self.node(2, shared)
        first.send("half a thou")
        first.wait_for("> half a thou")
        second.send("are you there\r")
        second.wait_for("> ")
        first.drain(0.7)
        self.assertNotIn("are you there", first.text())
        first.send("ght\r")
        first.wait_for(r"Pat Doe \(node 2\): are you there")
        # Shown before the next prompt, below the caller's own finished line.
        screen = first.text()
        self.assertLess(screen.index("> half a thought"), screen.index("Pat Doe (node 2): are you there"))
        second.wait_for(r"Morgan Reyes \(node 1\): half a thought")

    def test_leaving_with_yes_no_tells_the_others(self):
        shared = run_directory()
        first_visit, first = self.node(1, shared)
        _, second = self.node(2, shared)
        first.send("/q\r")
        first.wait_for(r"Leave the conference \(Y/n\)\?")
        first.send("y")
        self.assertEqual(first_visit.wait_exit(), 0)
        second.wait_for(r"\* Morgan Reyes \(node 1\) has left the conference")


class InstalledKit(unittest.TestCase):
    def test_teleconference_builds_against_the_installed_kit(self):
        build_against_installed_kit(self, "teleconference", werror=True)

    def test_version(self):
        run = subprocess.run([TELECONFERENCE, "--version"], capture_output=True, text=True, timeout=20)
        self.assertEqual(run.stdout, "teleconference (Teleconference) 1.0.0\n")


if __name__ == "__main__":
    unittest.main()
