#!/usr/bin/env python3
"""Fails when a layer reaches up: an include of a higher layer's header, or a call that only a
higher layer's library defines (a declaration written by hand gets past the include check, not
past the linker's view of the archives). Fails too when a static initialiser wires behaviour
(a variable at namespace scope set by calling a function that installs, sets or answers): what
a door does must not depend on which objects the linker kept, so RunDoor connects every hook.

Usage: check_layers.py SOURCE_DIR LAYER=ARCHIVE...
"""
import re
import subprocess
import sys
from pathlib import Path

# Each layer and the layers it may use, itself included. The platform is split by job: the
# terminal model (pure code), the Linux machine below the sysop's console, and one folder on top
# that puts the three together for the framework. The status line, in the output, asks the
# drop-file table what kind of host wrote the drop file.
PLATFORM = {"terminal", "linux", "sysop", "platform"}
ALLOWED = {
    "terminal": {"terminal"},
    "linux": {"terminal", "linux"},
    "sysop": {"terminal", "linux", "sysop"},
    "platform": PLATFORM,
    "core": PLATFORM | {"core"},
    "dropfiles": PLATFORM | {"core", "dropfiles"},
    "output": PLATFORM | {"core", "dropfiles", "output"},
    "lifecycle": PLATFORM | {"core", "output", "dropfiles", "lifecycle"},
    "console": PLATFORM | {"core", "output", "dropfiles", "lifecycle", "console"},
    "tessera": PLATFORM | {"core", "output", "dropfiles", "lifecycle", "console", "tessera"},
}
# Where each layer's files live, relative to the source tree; every subfolder belongs to its
# folder's layer (the fakes too: they stand in for what they sit beside).
FOLDERS = {
    "terminal": ["platform/terminal"],
    "linux": ["platform/linux"],
    "sysop": ["platform/console"],
    "platform": ["platform/machine"],
    "core": ["framework/core"],
    "output": ["framework/output"],
    "dropfiles": ["framework/dropfiles"],
    "lifecycle": ["framework/lifecycle"],
    "console": ["framework/console"],
    "tessera": ["framework/api", "tessera"],
}
# The trees the layers are made of: a source file in them that no layer owns is a fault, so a new
# folder is never left unchecked.
ROOTS = ["platform", "framework", "tessera"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# What the terminal model may not reach: the machine (system headers, threads, files, clocks).
SYSTEM_INCLUDE = re.compile(
    r'^\s*#\s*include\s*<((?:sys|linux|arpa|netinet)/[^>]+|unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|'
    r'dirent\.h|syslog\.h|pwd\.h|thread|chrono|fstream|filesystem|ctime|csignal)>', re.MULTILINE)
# Nor curses: the sysop's terminal is the console library's; the model serves a caller's line
# and a console without any terminal alike.
CURSES_INCLUDE = re.compile(r'^\s*#\s*include\s*<((?:n?cursesw?/)?n?curses(?:w)?\.h|term\.h)>', re.MULTILINE)


def layer_of_header(path):
    best = None
    for layer, folders in FOLDERS.items():
        for folder in folders:
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best[1])):
                best = (layer, folder)
    return best[0] if best else None


def source_files(source_dir):
    for root in ROOTS:
        for file in sorted((source_dir / root).rglob("*")):
            if file.suffix in (".h", ".cpp"):
                yield file


def include_faults(source_dir):
    faults = []
    for file in source_files(source_dir):
        name = file.relative_to(source_dir).as_posix()
        layer = layer_of_header(name)
        if layer is None:
            faults.append(f"{name} is in no layer")
            continue
        text = file.read_text(errors="replace")
        for included in INCLUDE.findall(text):
            target = layer_of_header(included)
            if target is None and included.split("/")[0] in ROOTS:
                faults.append(f"{name} ({layer}) includes {included}, which is in no layer")
            elif target is not None and target not in ALLOWED[layer]:
                faults.append(f"{name} ({layer}) includes {included} ({target})")
        if layer == "terminal":
            for included in SYSTEM_INCLUDE.findall(text):
                faults.append(f"{name} (terminal) includes <{included}>: the terminal model makes no system call")
            for included in CURSES_INCLUDE.findall(text):
                faults.append(f"{name} (terminal) includes <{included}>: curses is the sysop console's")
    return faults


# A definition at namespace scope (unindented) whose initialiser calls a function: the
# "(Install(...), true)" idiom, or a call of one that sets, installs, answers or registers.
STATIC_WIRING = re.compile(
    r"^(?:\[\[maybe_unused\]\]\s*)?(?:static\s+|inline\s+)*(?:const\s+|constexpr\s+)?[\w:<>]+\s+\w+\s*=\s*"
    r"(?:\(\s*[\w:]+\s*\(.*,\s*true\s*\)|[\w:]*(?:Set|Install|Answer|Register|Connect)\w*\s*\()",
    re.MULTILINE)


def wiring_faults(source_dir):
    faults = []
    for file in source_files(source_dir):
        for match in STATIC_WIRING.finditer(file.read_text(errors="replace")):
            faults.append(f"{file.relative_to(source_dir)}: a static initialiser wires behaviour: "
                          f"{match.group(0).strip()}")
    return faults


def symbols(archive):
    """The symbols an archive defines and the ones it leaves to others."""
    out = subprocess.run(["nm", "--defined-only", "-A", archive], capture_output=True, text=True, check=True).stdout
    defined = {line.split()[-1] for line in out.splitlines() if len(line.split()) >= 3}
    out = subprocess.run(["nm", "--undefined-only", "-A", archive], capture_output=True, text=True, check=True).stdout
    undefined = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            member = parts[0].rsplit(":", 1)[0]
            undefined.setdefault(parts[-1], member)
    return defined, undefined


def call_faults(archives):
    faults = []
    tables = {layer: symbols(path) for layer, path in archives.items()}
    for layer, (_, undefined) in tables.items():
        below = set().union(*(tables[l][0] for l in ALLOWED[layer] if l in tables))
        for symbol, member in sorted(undefined.items()):
            if symbol in below:
                continue
            owners = [l for l, (defined, _) in tables.items() if symbol in defined and l not in ALLOWED[layer]]
            if owners:
                faults.append(f"{member} ({layer}) calls {symbol}, defined only in {', '.join(owners)}")
    return faults


def main():
    source_dir = Path(sys.argv[1])
    archives = dict(arg.split("=", 1) for arg in sys.argv[2:])
    faults = include_faults(source_dir) + call_faults(archives)
    wiring = wiring_faults(source_dir)
    for fault in faults:
        print("upward:", fault)
    for fault in wiring:
        print("wiring:", fault)
    print(f"{len(archives)} layers checked, {len(faults)} upward uses")
    return 1 if faults or wiring else 0


if __name__ == "__main__":
    sys.exit(main())
