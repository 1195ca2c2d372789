"""A node's watch socket goes with its door, and only its own: whatever has taken the name since
the door made it (another node's socket, a file) stays where it is."""

import os
import socket
import time
import unittest

from door_harness import Visit

NODE = 4  # the sample's node


class NodeSocket(unittest.TestCase):
    def test_a_door_removes_its_own_socket_and_nothing_that_took_its_name(self):
        for case in ("its own", "another socket", "a file"):
            with self.subTest(case=case):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                caller = visit.start_on_socket()
                caller.wait_for("What is your complaint")
                path = visit.socket_path(NODE)
                deadline = time.time() + 20
                while not os.path.exists(path):
                    self.assertLess(time.time(), deadline, "the node never offered its console")
                    caller.pump(0.05)
                other = None
                if case != "its own":
                    taken = path + ".other"
                    if case == "another socket":
                        other = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                        self.addCleanup(other.close)
                        other.bind(taken)
                    else:
                        with open(taken, "w") as f:
                            f.write("someone's")
                    os.rename(taken, path)
                    inode = os.lstat(path).st_ino
                caller.send("b")
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)
                if case == "its own":
                    self.assertFalse(os.path.lexists(path))
                else:
                    self.assertEqual(os.lstat(path).st_ino, inode)
                    os.unlink(path)


if __name__ == "__main__":
    unittest.main()
