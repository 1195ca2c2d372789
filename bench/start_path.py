"""Writes cmake/door_start_path.ld: the door's code that a headless visit runs, placed together.

The kernel maps a program's code in whole runs around each page touched, so code touched here and
there across the program makes nearly all of it resident. This runs the visits bench.py measures
(pty, socket, TCP with telnet) under valgrind, which reports every block of code executed, finds
the objects those blocks belong to in a link map of the door, and writes a linker script that
puts those objects first in the program's code. Usage (valgrind installed; after bench/run has
built build-bench):

    python3 bench/start_path.py [--door build-bench/hrrmph]

Names that no longer match after the code changes are harmless (the linker places those objects
as before); rerun it when the start-up or question path changes much.
"""

import argparse
import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile

import bench as B

OUT = os.path.join(B.ROOT, "cmake", "door_start_path.ld")
# Objects the visit runs that valgrind cannot show: it gives the program no vDSO, so the C
# library's link map for it (dl-object.o) is never made there, and its lock elision differs.
UNSEEN = ["libc.a(dl-object.o)", "libc.a(dl-setup_hash.o)", "libc.a(dl-lookup.o)", "libc.a(pthread_mutex_lock.o)",
          "libc.a(pthread_mutex_unlock.o)",
          # printf's padding, run for some values only
          "libc.a(iopadn.o)"]
# A string routine's variant is chosen by the processor at start-up (valgrind's is not the
# machine's): one variant touched stands for all of its family.
VARIANT = re.compile(r"^(libc\.a\()([a-z_0-9]+)-(?:sse|ssse|avx|evex)[a-z0-9-]*\.o\)$")

HEADER = """\
/* The objects a headless visit runs (start-up, the question, the answer, the hang-up and
   write-back, on a pty, a socket and TCP with telnet), placed together before the rest of the
   program's code. The kernel maps code in whole runs around each page touched, so code spread
   across the program makes nearly all of it resident at every node; together it is a third.
   Written by bench/start_path.py from a trace of those visits; a name that no longer matches is
   placed as before. */
SECTIONS
{
  .text.start_path :
  {
    /* The program's last words at exit, which would sit alone at the far end of the code. */
    KEEP (*(SORT_NONE(.fini)))
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""


def link_map(build, door):
    """Relinks the door as CMake does, with a link map, and returns (the map's text, the door)."""
    cmd = subprocess.run(["ninja", "-C", build, "-t", "commands", os.path.basename(door)],
                         capture_output=True, text=True, check=True).stdout.strip().split("\n")[-1]
    link = re.sub(r"^: && ", "", cmd).replace(" && :", "")
    link = re.sub(r" -Wl,-T,\S+", "", link)  # the order being measured is the plain one
    out = tempfile.mkdtemp(prefix="start-path-")
    mapped = os.path.join(out, "door")
    link = re.sub(r" -o \S+", " -o %s -Wl,-Map=%s/map" % (mapped, out), link)
    subprocess.run(link, shell=True, cwd=build, check=True)
    with open(os.path.join(out, "map")) as f:
        return f.read(), mapped, out


def code_sections(text):
    """[(address, size, object)] of every input section of the program's code, from a link map."""
    lines = text.split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map"))
    found, out_sec, pending = [], None, None
    whole = re.compile(r"^ (\.\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+)$")
    name_only = re.compile(r"^ (\.\S+)$")
    rest = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+)$")
    for line in lines[start:]:
        if re.match(r"^\.\S+", line):
            out_sec = line.split()[0]
            continue
        m = whole.match(line)
        if m:
            addr, size, obj = int(m.group(2), 16), int(m.group(3), 16), m.group(4)
        else:
            m = name_only.match(line)
            if m:
                pending = m.group(1)
                continue
            m = rest.match(line)
            if not (m and pending):
                pending = None
                continue
            addr, size, obj = int(m.group(1), 16), int(m.group(2), 16), m.group(3)
        pending = None
        if out_sec in (".text", ".init", ".fini") and size:
            found.append((addr, size, os.path.basename(obj)))
    return sorted(found)


def symbol(door, name):
    for line in subprocess.run(["nm", door], capture_output=True, text=True, check=True).stdout.split("\n"):
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    raise SystemExit("start_path: no %s in %s" % (name, door))


def traced_blocks(bench, door, kind):
    """The addresses of the blocks of code one visit on this line runs, and where _start was."""
    log = tempfile.mktemp(prefix="start-path-blocks-")
    wrapper = tempfile.mktemp(prefix="start-path-wrap-")
    with open(wrapper, "w") as f:
        # No chasing: each block is reported where it starts, not folded into its caller's.
        f.write("#!/bin/sh\nexec valgrind -q --tool=lackey --trace-superblocks=yes --vex-guest-chase=no "
                "--log-file=%s -- %s \"$@\"\n" % (log, door))
    os.chmod(wrapper, 0o755)
    bench.door, saved = wrapper, bench.drop
    bench.drop = False  # valgrind writes its log as us
    try:
        bench.door_visit(kind)
        with open(log) as f:
            blocks = [int(l[3:], 16) for l in f if l.startswith("SB ")]
    finally:
        bench.drop = saved
        for p in (log, wrapper):
            if os.path.exists(p):
                os.unlink(p)
    return blocks


def pattern(obj):
    """The linker script's pattern for an object of the link map: archive:member or the file."""
    m = re.match(r"^(.*)\((.*)\)$", obj)
    if m:
        archive = "libm*.a" if m.group(1).startswith("libm-") else m.group(1)
        return "*%s:%s" % (archive, m.group(2))
    return "*/" + obj


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--door", default=os.path.join(B.ROOT, "build-bench", "hrrmph"))
    p.add_argument("--out", default=OUT)
    a = p.parse_args()
    if not shutil.which("valgrind"):
        sys.exit("start_path: needs valgrind (apt-get install valgrind)")
    text, mapped, tmp = link_map(os.path.dirname(os.path.abspath(a.door)), a.door)
    sections = code_sections(text)
    starts = [s[0] for s in sections]
    args = argparse.Namespace(door=mapped, tools=os.path.join(B.ROOT, "build-bench", "bench"), runs=1, crowd=0,
                              idle_seconds=0.2, screen_mb=2, lines="", no_console=True, no_refresh=True,
                              profile=False, as_root=False, baseline=None, quick=False)
    B.build_tools(args.tools)
    B.DRAINER.start()
    bench = B.Bench(args)
    entry = symbol(mapped, "_start")
    objects = set(UNSEEN)
    try:
        for kind in ("pty", "socket", "tcp"):
            blocks = traced_blocks(bench, mapped, kind)
            # valgrind loads the program at an address of its own: _start is the first block run.
            base = blocks[0] - entry
            for addr in blocks:
                i = bisect.bisect_right(starts, addr - base) - 1
                if i >= 0 and addr - base < sections[i][0] + sections[i][1]:
                    objects.add(sections[i][2])
    finally:
        bench.cleanup()
        B.DRAINER.stop = True
        shutil.rmtree(tmp, ignore_errors=True)
    patterns = set()
    for obj in objects:
        m = VARIANT.match(obj)
        patterns.add(pattern("%s%s-*.o)" % (m.group(1), m.group(2)) if m else obj))
    with open(a.out, "w") as f:
        f.write(HEADER)
        for pat in sorted(patterns):
            f.write("    %s(.text .text.*)\n" % pat)
        f.write(FOOTER)
    print("start_path: %d objects of %d kB code in %s" % (len(patterns), sum(s[1] for s in sections) // 1024, a.out))


if __name__ == "__main__":
    main()
