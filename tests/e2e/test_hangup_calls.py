"""What a hang-up with a write-back costs the door in system calls, from the read that finds the
caller gone to its exit: the drop file's path is walked once for the write-back, its folder listed
once, and the file named no more than the walk and the rename need."""

import os
import re
import unittest

from door_harness import Visit, require

require("strace")

# Last round's count; the walk of the path once is what keeps the write-back under it.
MOST_CALLS = 48


def calls_after_hang_up(visit, args):
    trace = visit.path("calls.trace")
    caller = visit.start_on_socket(args=args, prefix=["strace", "-f", "-qq", "-o", trace])
    caller.wait_for("What is your complaint")
    for kept in visit._keep:  # the caller hangs up
        kept.close()
    visit._keep.clear()
    visit.caller = None
    code = visit.wait_exit()
    with open(trace) as f:
        calls = [line.split(None, 1)[-1].rstrip() for line in f]
    gone = [i for i, c in enumerate(calls) if re.match(r"(read|recvfrom|recvmsg)\(0, .*= 0$", c)]
    if not gone:
        raise AssertionError("the trace shows no read that found the caller gone")
    return code, calls[gone[-1] + 1:]


class HangUpCalls(unittest.TestCase):
    def test_a_hang_up_with_the_write_back_walks_the_drop_files_path_once(self):
        for case in ("beside the configuration", "named on the command line"):
            with self.subTest(case=case):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                args = ("door.cfg", "/FD")
                if case == "named on the command line":
                    os.makedirs(visit.path("bbs/node1"))
                    os.rename(visit.path("DOOR.SYS"), visit.path("bbs/node1/DOOR.SYS"))
                    args = (visit.path("bbs/node1/DOOR.SYS"), "/FD")
                drop = args[0] if args[0].startswith("/") else "DOOR.SYS"
                before = visit.read(drop)
                code, calls = calls_after_hang_up(visit, args)
                self.assertEqual(code, 0)
                self.assertNotEqual(visit.read(drop), before,
                                    "nothing was written back")
                self.assertTrue(any(c.startswith("renameat") for c in calls), "the write-back is not in the trace")
                self.assertLessEqual(len(calls), MOST_CALLS, "\n".join(calls))
                # One listing of the folder: its first read of entries (the second finds none).
                self.assertLessEqual(sum(c.startswith("getdents") and not c.endswith("= 0") for c in calls), 1,
                                     "\n".join(calls))
                named = [c for c in calls if '"DOOR.SYS"' in c or "/DOOR.SYS\"" in c]
                self.assertLessEqual(len(named), 4, "\n".join(named))


if __name__ == "__main__":
    unittest.main()
