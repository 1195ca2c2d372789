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

# Each layer and the layers it may use, itself included. The status line, in the output, asks
# the drop-file table what kind of host wrote the drop file.
ALLOWED = {
    "platform": {"platform"},
    "core": {"platform", "core"},
    "dropfiles": {"platform", "core", "dropfiles"},
    "output": {"platform", "core", "dropfiles", "output"},
    "lifecycle": {"platform", "core", "output", "dropfiles", "lifecycle"},
    "console": {"platform", "core", "output", "dropfiles", "lifecycle", "console"},
    "tessera": {"platform", "core", "output", "dropfiles", "lifecycle", "console", "tessera"},
}
# Where each layer's files live, relative to the source tree.
FOLDERS = {
    "platform": ["platform"],
    "core": ["framework/core"],
    "output": ["framework/output"],
    "dropfiles": ["framework/dropfiles"],
    "lifecycle": ["framework/lifecycle"],
    "console": ["framework/console"],
    "tessera": ["framework/api", "tessera"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of_header(path):
    for layer, folders in FOLDERS.items():
        for folder in folders:
            if path.startswith(folder + "/"):
                return layer
    return None


def include_faults(source_dir):
    faults = []
    for layer, folders in FOLDERS.items():
        for folder in folders:
            for file in sorted((source_dir / folder).glob("*")):
                if file.suffix not in (".h", ".cpp"):
                    continue
                for included in INCLUDE.findall(file.read_text(errors="replace")):
                    target = layer_of_header(included)
                    if target is not None and target not in ALLOWED[layer]:
                        faults.append(f"{file.relative_to(source_dir)} ({layer}) includes {included} ({target})")
    return faults


# A definition at namespace scope (unindented) whose initialiser calls a function: the
# "(Install(...), true)" idiom, or a call of one that sets, installs, answers or registers.
STATIC_WIRING = re.compile(
    r"^(?:\[\[maybe_unused\]\]\s*)?(?:static\s+|inline\s+)*(?:const\s+|constexpr\s+)?[\w:<>]+\s+\w+\s*=\s*"
    r"(?:\(\s*[\w:]+\s*\(.*,\s*true\s*\)|[\w:]*(?:Set|Install|Answer|Register|Connect)\w*\s*\()",
    re.MULTILINE)


def wiring_faults(source_dir):
    faults = []
    for folders in FOLDERS.values():
        for folder in folders:
            for file in sorted((source_dir / folder).rglob("*")):
                if file.suffix not in (".h", ".cpp"):
                    continue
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
