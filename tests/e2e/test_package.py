"""The Debian packages as a sysop gets them: built by scripts/package, unpacked into a scratch root,
and the installed door run from there, the README's "Try it" included."""

import grp
import gzip
import os
import pty
import pwd
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from door_harness import AS_NOBODY, Caller, Tmux, door_sys_lines, require, run_directory, user_of, free_port

SOURCE = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("BUILD_DIR", os.path.join(SOURCE, "build"))
# A build directory of its own, kept between runs so that only changes are rebuilt.
PACKAGE_BUILD = os.path.join(BUILD, "package-build")
PORT = 2323  # the port the README's recipe listens on

DOOR_FILES = ["usr/bin/hrrmph", "usr/share/man/man1/hrrmph.1.gz", "usr/share/hrrmph/examples/node/door.cfg",
              "usr/share/hrrmph/examples/node/DOOR.SYS", "usr/share/doc/hrrmph/copyright",
              "usr/share/doc/hrrmph/changelog.Debian.gz"] + \
             ["usr/share/hrrmph/screens/%s.ANS" % n for n in ["HRRMPH"] + ["ANSWER" + c for c in "ABCDEFGH"]]
KIT_FILES = ["usr/include/tessera/tessera/tessera.h", "usr/include/tessera/tessera/door.h",
             "usr/lib/*/libtessera.a", "usr/lib/*/libtessera_platform.a", "usr/lib/*/cmake/Tessera/TesseraConfig.cmake",
             "usr/lib/*/pkgconfig/tessera.pc", "usr/share/doc/tessera-dev/copyright",
             "usr/share/doc/tessera-dev/changelog.Debian.gz"] + \
            ["usr/share/doc/tessera-dev/examples/%s/%s" % (door, name) for door in ("oneliners", "booth", "teleconference")
             for name in ("CMakeLists.txt", door + ".cpp")]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kw)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Built as a careless builder would: whatever umask, the packages' modes are the same.
        built = run([os.path.join(SOURCE, "scripts", "package"), PACKAGE_BUILD], preexec_fn=lambda: os.umask(0))
        if built.returncode != 0:
            raise AssertionError("scripts/package failed:\n" + built.stdout + built.stderr)
        cls.build_output = built.stdout + built.stderr
        cls.debs = [line for line in built.stdout.split("\n") if line.endswith(".deb")]  # listed last
        cls.root = tempfile.mkdtemp(prefix="hrrmph-root-")
        os.chmod(cls.root, 0o755)
        for deb in cls.debs:
            subprocess.check_call(["dpkg", "-x", deb, cls.root])
        cls.door = os.path.join(cls.root, "usr", "bin", "hrrmph")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hrrmph-pkg-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_packages_hold_the_door_and_the_kit(self):
        names = sorted(os.path.basename(d) for d in self.debs)
        self.assertEqual([re.sub(r"_.*", "", n) for n in names], ["hrrmph", "tessera-dev"], names)
        for deb, files in zip(sorted(self.debs), (DOOR_FILES, KIT_FILES)):
            listing = run(["dpkg-deb", "-c", deb]).stdout
            for pattern in files:
                regex = re.escape("./" + pattern).replace(r"\*", "[^/]+") + "$"
                self.assertRegex(listing, re.compile(regex, re.M), deb)
        # The door carries its console library and C++ runtime, and is linked statically as a whole
        # where the C library's archive is there: it depends on the C library at most (the terminal
        # descriptions come with every Debian system); no development files, and the kit's
        # libraries are not in the door's package.
        info = run(["dpkg-deb", "-f", sorted(self.debs)[0], "Depends"]).stdout
        self.assertNotIn("warning:", self.build_output)  # a sysop would take it for a fault
        self.assertEqual([p.split()[0] for p in info.split(",") if p.strip() and p.split()[0] != "libc6"], [], info)
        self.assertNotIn(".a\n", run(["dpkg-deb", "-c", sorted(self.debs)[0]]).stdout)

    def test_nothing_in_the_packages_is_writable_but_by_root(self):
        for deb in self.debs:
            for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
                mode, owner, name = line.split()[0], line.split()[1], line.split()[5]
                with self.subTest(deb=os.path.basename(deb), name=name):
                    self.assertEqual(owner, "root/root")
                    self.assertIn(mode, ("drwxr-xr-x",) if mode.startswith("d") else ("-rw-r--r--", "-rwxr-xr-x"))

    def test_kit_builds_a_door_through_pkg_config_from_the_multiarch_directory(self):
        pc_dirs = [d for d in (os.path.join(self.root, "usr/lib", a, "pkgconfig")
                               for a in os.listdir(os.path.join(self.root, "usr/lib"))) if os.path.isdir(d)]
        env = dict(os.environ, PKG_CONFIG_PATH=":".join(pc_dirs))
        flags = run(["pkg-config", "--cflags", "--libs", "tessera"], env=env)
        self.assertEqual(flags.returncode, 0, flags.stderr)
        # The example as the kit's package ships it.
        door = os.path.join(self.dir, "oneliners")
        built = run(["c++", os.path.join(self.root, "usr/share/doc/tessera-dev/examples/oneliners/oneliners.cpp"),
                     "-o", door] + flags.stdout.split())
        self.assertEqual(built.returncode, 0, built.stderr)

    def test_help_and_version_leave_no_error_log(self):
        help_run = run([self.door, "--help"], cwd=self.dir)
        self.assertEqual(help_run.returncode, 0)
        for text in ("hrrmph CONFIG", "hrrmph LOCAL", "/FD", "/TELNET", "/UTF8", "/CP437", "*%IRQ%", "--watch",
                     "COM1", "SYSOP_CONSOLE", "SYSOP_TERM", "PCBDAT", "/usr/share/hrrmph/screens"):
            self.assertIn(text, help_run.stdout)
        version = run([self.door, "--version"], cwd=self.dir)
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^hrrmph \(Harrumph\) \d+\.\d+\.\d+\n$")
        # The manual page and the packages' changelog name the same version.
        release = version.stdout.split()[-1]
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/hrrmph.1.gz"), "rt") as f:
            self.assertIn('"Harrumph %s"' % release, f.readline())
        for package in ("hrrmph", "tessera-dev"):
            with gzip.open(os.path.join(self.root, "usr/share/doc", package, "changelog.Debian.gz"), "rt") as f:
                self.assertRegex(f.readline(), r"^hrrmph \(%s-\d+\) " % re.escape(release))
        unknown = run([self.door, "--frobnicate", "/FD"], cwd=self.dir)
        self.assertNotEqual(unknown.returncode, 0)
        self.assertIn("unknown option --frobnicate", unknown.stderr)
        self.assertEqual(os.listdir(self.dir), [])

    def test_binary_is_stripped_and_names_no_build_machine_path(self):
        sections = run(["readelf", "-S", "-W", self.door]).stdout
        self.assertNotRegex(sections, r"\.symtab|\.debug_")
        strings = run(["strings", "-a", self.door]).stdout
        for path in {os.path.realpath(SOURCE), os.path.realpath(BUILD), os.path.realpath(PACKAGE_BUILD)}:
            self.assertFalse(path in strings, "the door holds %s" % path)

    def test_packages_pass_lintian_without_errors(self):
        checked = run(["lintian", "--no-tag-display-limit", *self.debs])
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout + checked.stderr)
        self.assertNotIn("ERROR", checked.stderr)  # lintian's own failure to check a package

    def test_manual_page_renders_without_warnings_and_is_found_beside_the_program(self):
        page = os.path.join(self.root, "usr/share/man/man1/hrrmph.1.gz")
        with gzip.open(page, "rt") as f:
            lint = subprocess.run(["groff", "-ww", "-z", "-man"], input=f.read(), capture_output=True, text=True)
        self.assertEqual((lint.returncode, lint.stderr), (0, ""))
        env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
        shown = run(["man", "--warnings", "-l", page], env=env)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        for section in ("THE SYSOP'S CONSOLE", "FILES", "EXIT STATUS", "TESSRA.ERR", "/usr/share/hrrmph/screens"):
            self.assertIn(section, shown.stdout)
        # It says what --help says: every word and variable of the usage is in the page.
        usage = run([self.door, "--help"]).stdout
        words = set(re.findall(r"\*%IRQ%|(?<![\w/-])(?:/FD|/TELNET|/UTF8|/CP437|--\w+|[A-Z][A-Z_]{2,}\d*)\b", usage))
        self.assertGreater(len(words), 10, words)
        page_text = re.sub(r"\s+", " ", shown.stdout.replace("\u2010", "-").replace("\u2212", "-"))
        # The usage's metavariables are the page's italic lower-case ones.
        words = {w.lower() if w in ("CONFIG", "PROCESS") else w for w in words}
        self.assertEqual(sorted(w for w in words if w not in page_text), [])
        # man finds a page under the prefix of a program on PATH, as after an install to /usr/local.
        env["PATH"] = os.path.dirname(self.door) + ":" + env["PATH"]
        env.pop("MANPATH", None)
        found = run(["man", "-w", "hrrmph"], env=env)
        self.assertEqual(os.path.realpath(found.stdout.strip()), os.path.realpath(page), found.stderr)

    def test_installed_door_finds_its_screens_under_its_prefix(self):
        # A local run from an empty directory: the screens can come only from <prefix>/share/hrrmph.
        t = Tmux(self.door + " LOCAL", self.dir)
        try:
            t.wait_for("COMPLAINT DEPARTMENT")
            t.wait_for("What is your complaint")
            self.assertNotIn("File not found", t.capture())
            t.keys("a")
            t.wait_for("Press \\(ENTER\\) to Continue")
            self.assertNotIn("File not found", t.capture())
            t.keys("Enter")
            self.assertEqual(t.exit_code(), 0)
        finally:
            t.close()

    def test_every_shell_block_of_the_guides_is_run_or_says_why_not(self):
        pc_dirs = [os.path.join(self.root, "usr/lib", a, "pkgconfig") for a in os.listdir(os.path.join(self.root, "usr/lib"))]
        user, owner = [], None
        if os.geteuid() == 0:
            user, owner = AS_NOBODY, (pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid)
        ran = 0
        for guide in GUIDES:
            blocks = guide_blocks(guide)
            self.assertTrue(blocks, guide)
            scratch = os.path.join(self.dir, guide.replace("/", "-"))
            os.mkdir(scratch)
            os.chmod(self.dir, 0o755)
            if owner:
                os.chown(scratch, *owner)
            env = dict(os.environ, HOME=scratch, TMPDIR=scratch, PATH=os.path.join(self.root, "usr/bin") + ":" + os.environ["PATH"],
                       PKG_CONFIG_PATH=":".join(pc_dirs), CMAKE_PREFIX_PATH=os.path.join(self.root, "usr"),
                       XDG_RUNTIME_DIR=run_directory(user_of(user)))
            env.pop("SYSOP_CONSOLE", None)
            for mark, lang, body in blocks:
                with self.subTest(guide=guide, block=body[:60]):
                    self.assertNotEqual(lang, "", "a block says what it holds (sh, cpp, text, ...)")
                    if mark.startswith("file: "):
                        name = os.path.join(scratch, mark[len("file: "):])
                        with open(name, "w") as f:
                            f.write(body)
                        if owner:
                            os.chown(name, *owner)
                    if lang != "sh":
                        continue
                    self.assertRegex(mark, r"^(run|try-it|not run: .+)$")
                    if mark != "run":
                        continue
                    # The package is unpacked, not installed: its /usr is under the scratch root.
                    script = re.sub(r"(?<![\w.])/usr/", self.root + "/usr/", body)
                    done = run(user + ["bash", "-e", "-o", "pipefail", "-c", script], cwd=scratch, env=env)
                    self.assertEqual(done.returncode, 0, "%s:\n%s\n%s%s" % (guide, body, done.stdout, done.stderr))
                    ran += 1
        self.assertGreater(ran, 3)

    def test_try_it_from_the_readme(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            block = re.search(r"<!-- try-it -->\n```sh\n(.*?)```\n<!-- /try-it -->", f.read(), re.S)
        self.assertIsNotNone(block, "README has no try-it block")
        commands = block.group(1).strip().split("\n")
        self.assertEqual(len(commands), 3, commands)
        # The package is unpacked, not installed: its /usr is under the scratch root.
        commands = [c.replace(" /usr/", " " + self.root + "/usr/") for c in commands]
        # On a port of its own: another run of the suite, or a service of the machine, may have the
        # recipe's.
        self.assertTrue(all(":%d" % PORT in c for c in commands[1:]), commands)
        port = free_port()
        commands = [c.replace(":%d" % PORT, ":%d" % port) for c in commands]
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        # As the sysop's own account, not root, which would read and write any file.
        user = []
        if os.geteuid() == 0:
            user = AS_NOBODY
            os.chmod(self.dir, 0o755)
            os.chown(home, pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid)
        env = dict(os.environ, HOME=home, PATH=os.path.dirname(self.door) + ":" + os.environ["PATH"],
                   XDG_RUNTIME_DIR=run_directory(user_of(user)))
        env.pop("SYSOP_CONSOLE", None)
        # The sysop's first terminal: copy the node, start the listener in the background.
        log = open(os.path.join(self.dir, "listener.log"), "w+")
        self.addCleanup(log.close)
        first = subprocess.Popen(user + ["bash", "-e", "-c", "\n".join(commands[:2])], env=env, cwd=self.dir,
                                 stdout=log, stderr=log, start_new_session=True)
        self.addCleanup(kill_group, first.pid)  # the listener, should the visit not happen
        self.assertEqual(first.wait(timeout=30), 0, log.read())
        node = os.path.join(home, "hrrmph-node")
        before = open(os.path.join(node, "DOOR.SYS"), "rb").read()
        wait_for_listener(port)
        # The other terminal: the caller's connection, played by a terminal emulator.
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(self.dir)
            os.execvpe((user + ["bash"])[0], user + ["bash", "-c", commands[2]], env)
        try:
            caller = Caller(master)
            caller.wait_for("What is your complaint")
            self.assertEqual(caller.row(3)[22:45], "What is your complaint?")
            caller.send("c")
            caller.wait_for("Press \\(ENTER\\) to Continue")
            self.assertNotIn("File not found", caller.text())
            caller.send("\r")
            caller.drain(20)  # until the door hands the connection back and the client ends
            _, status = os.waitpid(pid, 0)
            pid = 0
            self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        finally:
            if pid:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            os.close(master)
        after = open(os.path.join(node, "DOOR.SYS"), "rb").read()
        old, new = door_sys_lines(before), door_sys_lines(after)
        self.assertEqual(len(old), len(new))
        self.assertLessEqual(int(new[18]), int(old[18]))
        self.assertNotIn(b"ERROR", open(os.path.join(node, "TESSRA.ERR"), "rb").read()
                         if os.path.exists(os.path.join(node, "TESSRA.ERR")) else b"")
        wait_for_listener(port, listening=False)  # one visit, and the listener is gone


GUIDES = ["README.md", "bench/README.md"] + ["docs/" + n for n in sorted(os.listdir(os.path.join(SOURCE, "docs")))
                                              if n.endswith(".md")]
# A fenced block and the comment on the line before it, if any.
FENCED = re.compile(r"(?:<!-- (?P<mark>[^>]*?) -->\n)?```(?P<lang>[^\n]*)\n(?P<body>.*?)```\n", re.S)


def guide_blocks(path):
    """Every fenced block of a guide: (its mark, its language, its text). A shell block is marked
    "run" (run here, in order, in a scratch folder of the guide's own), "try-it" (README's, run by
    its own test) or "not run: why"; "file: NAME" writes the block to NAME for the runs after it."""
    with open(os.path.join(SOURCE, path)) as f:
        return [(m.group("mark") or "", m.group("lang"), m.group("body")) for m in FENCED.finditer(f.read())]


def kill_group(pgid):
    try:
        os.killpg(pgid, 9)
    except ProcessLookupError:
        pass



def listening_ports():
    """Local TCP ports in the LISTEN state, from the kernel's table."""
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A":
                        ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        except FileNotFoundError:
            pass
    return ports


def wait_for_listener(port, listening=True, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if (port in listening_ports()) == listening:
            return
        time.sleep(0.05)
    raise AssertionError("port %d %s" % (port, "never listened" if listening else "still listening"))


if __name__ == "__main__":
    require("nobody", "socat")
    unittest.main()
