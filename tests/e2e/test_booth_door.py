"""The third example door, last callers and a voting booth, driven as a caller drives it: the
menu's keys, a comment typed with editing keys, a vote kept in the file every node shares, the
history paged at the caller's real height, UTF-8 text for UTF-8 and CP437 callers, and the
command line every door on the kit answers."""

import os
import shutil
import subprocess
import tempfile
import unittest

import pyte

from door_harness import Visit

BOOTH = os.environ.get("BOOTH", os.path.join(os.path.dirname(__file__), "..", "..", "build", "examples", "booth",
                                              "booth"))


def start(visit, rows=25, encoding="cp437", args=("door.cfg", "/FD")):
    caller = visit.start_on_socket(args=args, program=BOOTH, encoding=encoding)
    # The terminal answers the door's size probe from its own screen.
    caller.screen = pyte.Screen(80, rows)
    caller.stream = pyte.Stream(caller.screen)
    return caller


class BoothVisit(unittest.TestCase):
    def visit(self, files=None):
        visit = Visit(files or {}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        return visit

    def test_comment_typed_with_editing_keys_and_a_vote_are_kept(self):
        visit = self.visit()
        caller = start(visit)
        caller.wait_for("Your choice: ")
        self.assertIn("Welcome, Morgan Reyes", caller.text())
        caller.send("x")  # not on the menu: nothing happens
        caller.send("c")
        caller.wait_for("> ")
        # Left arrow, a letter put in, Backspace (DEL), Ctrl-W erasing a word.
        caller.send("Helo\x1b[D\x1b[Dl\x1b[C\x1b[C there junk\x17\x7f!\r")
        caller.wait_for("Press Enter")
        self.assertEqual(visit.read("COMMENTS.DAT"), b"Morgan Reyes|Hello there!\n")
        caller.send("\r")
        caller.wait_for("Your choice: ")
        caller.send("v")
        caller.wait_for("What should the sysop do next")
        caller.send("2")
        caller.wait_for("Press Enter")
        self.assertEqual(visit.read("VOTES.DAT"), b"Morgan Reyes|2\n")
        self.assertIn("1 votes so far", caller.text())
        self.assertIn("#" * 40, caller.text())
        caller.send("\r")
        caller.wait_for("Your choice: ")
        caller.send("g")
        caller.wait_for("Leave the booth")
        caller.send("y")
        self.assertEqual(visit.wait_exit(), 0)
        self.assertIn(b"Morgan Reyes|", visit.read("CALLERS.DAT"))
        self.assertIn(b"node 4 Morgan Reyes: voted 2", visit.read("ACTIVITY.LOG"))

    def test_history_pauses_at_the_callers_real_height(self):
        comments = "".join("Pat Doe|comment %d\n" % n for n in range(1, 121)).encode()
        for rows in (24, 50):
            with self.subTest(rows=rows):
                visit = self.visit({"COMMENTS.DAT": comments})
                caller = start(visit, rows=rows)
                caller.wait_for("Your choice: ")
                caller.send("h")
                caller.wait_for("More \\(Y/n/=\\)")
                shown = rows - 1 - 4  # the title's box and blank line share the first screenful
                self.assertIn(b"comment %d\x1b" % shown, caller.raw)
                self.assertNotIn(b"comment %d\x1b" % (shown + 1), caller.raw)
                caller.send("n")
                caller.wait_for("Your choice: ")
                visit.close()

    def test_utf8_text_arrives_right_for_utf8_and_cp437_callers(self):
        for encoding, flag in (("utf-8", "/UTF8"), ("cp437", "/CP437")):
            with self.subTest(encoding=encoding):
                visit = self.visit()
                caller = start(visit, encoding=encoding, args=("door.cfg", "/FD", flag))
                caller.wait_for("Your choice: ")
                caller.send("v")
                caller.wait_for("Not now")
                self.assertIn("Café ? corner", caller.text())
                self.assertIn("Café".encode(encoding), caller.raw)
                visit.close()


class InstalledKit(unittest.TestCase):
    """The booth built outside the tree, with find_package(Tessera) and with pkg-config, warnings
    as errors: nothing it includes lies outside tessera/."""

    def test_booth_builds_against_the_installed_kit(self):
        build, source = os.environ.get("BUILD_DIR"), os.environ.get("SOURCE_DIR")
        if not build or not source:
            self.skipTest("run under ctest")
        scratch = tempfile.mkdtemp(prefix="tessera-booth-")
        self.addCleanup(shutil.rmtree, scratch, True)
        prefix = os.path.join(scratch, "prefix")
        run = lambda *cmd, **kw: subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)
        run("cmake", "--install", build, "--prefix", prefix)
        example = os.path.join(source, "examples", "booth")
        run("cmake", "-S", example, "-B", os.path.join(scratch, "cmake-build"), "-G", "Ninja",
            "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
        run("cmake", "--build", os.path.join(scratch, "cmake-build"))
        self.assertTrue(os.access(os.path.join(scratch, "cmake-build", "booth"), os.X_OK))
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "tessera", env=env).stdout.split()
        binary = os.path.join(scratch, "pc-booth")
        run("g++", "-std=c++20", "-Wall", "-Wextra", "-Werror", os.path.join(example, "booth.cpp"), "-o", binary,
            *flags)
        self.assertTrue(os.access(binary, os.X_OK))


class CommandLine(unittest.TestCase):
    def test_help_version_check_and_watch(self):
        run = lambda *args: subprocess.run([BOOTH, *args], capture_output=True, text=True, timeout=20)
        self.assertIn("booth --watch [NODE]", run("--help").stdout)
        self.assertEqual(run("--version").stdout, "booth (Last Callers & Voting Booth) 1.0.0\n")
        watch = run("--watch")
        self.assertEqual(watch.returncode, 0)
        self.assertIn("booth", watch.stdout)
        visit = Visit({}, sample="e2e/door-sys-lf")
        self.addCleanup(visit.close)
        checked = subprocess.run([BOOTH, "--check", "door.cfg"], cwd=visit.dir, capture_output=True, text=True,
                                 timeout=20)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
