#!/usr/bin/env python3
"""Fails when a library of the kit defines a symbol outside namespace tessera: a door author's
own names (a `Session`, a `kOn`, a `DoorError`) must never meet the kit's at link time. Allowed
besides the kit's are only what the compiler emits for the standard library's templates and
for exception handling.

Usage: check_symbols.py ARCHIVE...
"""
import re
import subprocess
import sys

# Mangled names: the kit's own (its vtables, type information, guard variables and function-local
# statics included), the standard library's template instantiations (members with cv- and
# ref-qualifiers too), the standard placement new and delete that an unoptimised build emits out
# of line, and the unwinder's references.
ALLOWED = re.compile(r"^(?:_Z(?:GV|T[VISHW]|Th|Tv)?Z?N?[rVK]*[RO]?(?:7tessera|St|9__gnu_cxx|S[absiod])"
                     r"|_Z(?:nw|na)mPv$|_Z(?:dl|da)PvS_$|DW\.ref\.)")


def outsiders(archive):
    out = subprocess.run(["nm", "--extern-only", "--defined-only", "-A", archive],
                         capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and not ALLOWED.match(parts[-1]):
            found.append((parts[0].rsplit(":", 1)[0], parts[-1]))
    return found


def main():
    faults = [fault for archive in sys.argv[1:] for fault in outsiders(archive)]
    for member, symbol in faults:
        demangled = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()
        print(f"outside tessera: {member} defines {demangled}")
    print(f"{len(sys.argv) - 1} archives checked, {len(faults)} symbols outside tessera")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
