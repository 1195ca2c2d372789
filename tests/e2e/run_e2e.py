"""Runs one end-to-end test in a temporary folder of its own, and checks at the end of the suite that
no test left anything behind.

  run_e2e.py BUILD_DIR TEST_SCRIPT   the test, with TMPDIR and XDG_RUNTIME_DIR inside a fresh folder
                                     that is removed afterwards, pass or fail, with every process
                                     the test started
  run_e2e.py BUILD_DIR --before      notes what the temporary folder holds before the suite
  run_e2e.py BUILD_DIR --leftovers   fails, naming them, when a test of this build left its folder
                                     behind; names what else of the kind appeared meanwhile

HRRMPH_KEEP_TEST_DIRS=1 keeps each test's folder for debugging (its path is printed)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PREFIX = "tessera-e2e-"
MARK = ".tessera-e2e"
# What the tests and the doors they start name in a temporary folder, and the machine's own run
# directories of the door (/tmp/hrrmph-<uid>).
OURS = re.compile(r"^(hrrmph-|tmux-hrrmph|tessera-kit-)")


def base():
    return os.environ.get("TMPDIR") or "/tmp"


def keep():
    return os.environ.get("HRRMPH_KEEP_TEST_DIRS") == "1"


def processes_of(scratch):
    """The processes started by the test: they carry its folder in their environment."""
    needle = b"HRRMPH_TEST_SCRATCH=" + scratch.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if needle in f.read() + b"\0":
                    found.append(int(entry))
        except OSError:
            pass
    return found


def mounts_under(scratch):
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    return sorted((p for p in points if p.startswith(scratch + "/")), key=len, reverse=True)


def remove(scratch):
    for _ in range(3):  # a door may start another process while the first ones end
        pids = processes_of(scratch)
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.1)
    for point in mounts_under(scratch):
        subprocess.call(["umount", "-l", point], stderr=subprocess.DEVNULL)
    if keep():
        print("kept the test's folder: %s" % scratch, file=sys.stderr)
    else:
        shutil.rmtree(scratch, ignore_errors=True)


def run(build_dir, script, args):
    scratch = tempfile.mkdtemp(prefix=PREFIX, dir=base())
    os.chmod(scratch, 0o755)  # the doors a test runs as nobody reach their folders through it
    with open(os.path.join(scratch, MARK), "w") as f:
        f.write("%s\n%s\n" % (os.path.realpath(build_dir), script))
    run_dir = os.path.join(scratch, "run")
    os.mkdir(run_dir, 0o700)
    env = dict(os.environ, TMPDIR=scratch, HRRMPH_TEST_SCRATCH=scratch, XDG_RUNTIME_DIR=run_dir)
    child = subprocess.Popen([sys.executable, script, *args], env=env)

    def forward(signum, _frame):
        child.send_signal(signum)

    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, forward)
    try:
        code = child.wait()
    finally:
        remove(scratch)
    return code


def snapshot_path(build_dir):
    return os.path.join(build_dir, "e2e-tmp-before.txt")


def ours_now():
    try:
        return {n for n in os.listdir(base()) if OURS.match(n)}
    except OSError:
        return set()


def leftovers(build_dir):
    me = os.path.realpath(build_dir)
    left = []
    for name in sorted(os.listdir(base())):
        if not name.startswith(PREFIX):
            continue
        try:
            with open(os.path.join(base(), name, MARK)) as f:
                owner, script = f.read().split("\n")[:2]
        except (OSError, ValueError):
            continue
        if owner == me:
            left.append("%s (of %s)" % (os.path.join(base(), name), os.path.basename(script)))
    try:
        with open(snapshot_path(build_dir)) as f:
            before = set(f.read().split("\n"))
    except OSError:
        before = None
    # Names of the kind the tests make, new since the suite began: only a note, since another
    # suite or a real door on the machine may have made them meanwhile.
    noted = []
    if before is not None:
        noted = sorted(os.path.join(base(), n) for n in ours_now() - before if not n.startswith(PREFIX))
    return left, noted


def main():
    build_dir, what, *rest = sys.argv[1:]
    if what == "--before":
        with open(snapshot_path(build_dir), "w") as f:
            f.write("\n".join(sorted(ours_now())))
        return 0
    if what == "--leftovers":
        left, noted = leftovers(build_dir)
        for path in left:
            print("left in the temporary folder by the suite: %s" % path)
        for path in noted:
            print("new in the temporary folder since the suite began (this suite's tests keep theirs in "
                  "%s*, so another run's?): %s" % (os.path.join(base(), PREFIX), path))
        return 1 if left else 0
    return run(build_dir, what, rest)


if __name__ == "__main__":
    sys.exit(main())
