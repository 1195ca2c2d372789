#!/usr/bin/env python3
"""The layer check fails for what it is there to catch: each case plants one fault in a copy of
the source tree and expects check_layers.py to name it (and the untouched copy to pass).

Usage: check_layers_test.py SOURCE_DIR
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")

# (what is planted, file, text appended to it, a part of the fault the check must print)
CASES = [
    ("terminal model includes Linux", "platform/terminal/cp437.cpp", '#include "platform/linux/files.h"\n',
     "platform/terminal/cp437.cpp (terminal) includes platform/linux/files.h (linux)"),
    ("terminal model includes the console", "platform/terminal/text_screen.h",
     '#include "platform/console/display.h"\n',
     "platform/terminal/text_screen.h (terminal) includes platform/console/display.h (sysop)"),
    ("terminal model includes the machine's objects", "platform/terminal/telnet.cpp",
     '#include "platform/machine/platform.h"\n', "(terminal) includes platform/machine/platform.h (platform)"),
    ("terminal model makes a system call", "platform/terminal/telnet.cpp", "#include <unistd.h>\n",
     "includes <unistd.h>"),
    ("terminal model includes curses", "platform/terminal/key_decoder.cpp", "#include <curses.h>\n",
     "platform/terminal/key_decoder.cpp (terminal) includes <curses.h>: curses is the sysop console's"),
    ("terminal model includes curses by its folder", "platform/terminal/text_screen.h",
     "#include <ncursesw/curses.h>\n", "includes <ncursesw/curses.h>"),
    ("Linux includes the console", "platform/linux/system_log.cpp",
     '#include "platform/console/sysop_terminal.h"\n', "(linux) includes platform/console/sysop_terminal.h (sysop)"),
    ("a fake includes core", "platform/linux/fakes/fake_clock.h", '#include "framework/core/session_record.h"\n',
     "platform/linux/fakes/fake_clock.h (linux) includes framework/core/session_record.h (core)"),
    ("a folder of no layer", "platform/extra/stray.cpp", "int stray;\n", "platform/extra/stray.cpp is in no layer"),
    ("core includes the console", "framework/core/number_text.cpp", '#include "framework/console/chat.h"\n',
     "(core) includes framework/console/chat.h (console)"),
]


def run(tree):
    result = subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    source = Path(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = Path(scratch) / "tree"
        for root in ("platform", "framework", "tessera"):
            shutil.copytree(source / root, tree / root)
        status, output = run(tree)
        if status != 0:
            failures.append(f"the untouched tree fails:\n{output}")
        for what, name, planted, expected in CASES:
            target = tree / name
            before = target.read_text() if target.exists() else None
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text((before or "") + planted)
            status, output = run(tree)
            if status == 0 or expected not in output:
                failures.append(f"{what}: status {status}, expected '{expected}' in:\n{output}")
            if before is None:
                target.unlink()
            else:
                target.write_text(before)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(CASES)} planted faults, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
