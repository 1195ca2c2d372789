#!/usr/bin/env python3
"""Every file of a host's or of the door's is opened by the file layer's one walk
(platform/linux/file_walk.cpp): no other open, fopen, opendir or file stream may appear in the
framework, the door or the examples, where a door author copies from.

check_file_opens.py SOURCE_DIR          lists each open found elsewhere and fails
check_file_opens.py --self-test         shows that a planted open is found and a comment is not
"""

import os
import re
import sys
import tempfile

CHECKED = ("framework", "door", "examples")
OPENS = re.compile(r"(?<![\w.>])(?:::)?(?:open|openat|openat2|fopen|fdopen|freopen|opendir|creat)\s*\("
                   r"|\bstd::(?:i|o)?fstream\b|\b(?:i|o)fstream\s*[({\w]")
SOURCE = (".cpp", ".cc", ".h", ".hpp")


def code_of(line, in_block):
    """The line without its comments and string literals; whether a block comment goes on."""
    out, i = [], 0
    while i < len(line):
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out), True
            i, in_block = end + 2, False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block, i = True, i + 2
        elif line[i] == '"':
            end = i + 1
            while end < len(line) and line[end] != '"':
                end += 2 if line[end] == "\\" else 1
            out.append('""')
            i = end + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out), in_block


def opens_in(root):
    found = []
    for top in CHECKED:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(folder, name)
                in_block = False
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        code, in_block = code_of(line, in_block)
                        if OPENS.search(code):
                            found.append("%s:%d: %s" % (os.path.relpath(path, root), number, line.strip()))
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "framework"))
        os.makedirs(os.path.join(root, "examples", "wall"))
        with open(os.path.join(root, "framework", "quiet.cpp"), "w") as f:
            f.write('// std::ifstream is never used here; ::open( neither\n/* fopen( */ int x = 1;\n'
                    'const char* text = "open(";\nbool Reopen(int);\nint y = platform::OpenWalked(a);\n')
        assert opens_in(root) == [], opens_in(root)
        planted = {"framework/a.cpp": "  int fd = ::open(path.c_str(), O_RDONLY);\n",
                   "framework/b.cpp": "  std::ifstream in(path);\n",
                   "examples/wall/c.cpp": "  std::ofstream(kWallFile, std::ios::app) << line;\n",
                   "framework/d.cpp": "  FILE* f = fopen(name, \"r\");\n",
                   "framework/e.cpp": "  DIR* d = opendir(\".\");\n"}
        for name, text in planted.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        found = sorted(line.split(":")[0] for line in opens_in(root))
        assert found == sorted(planted), found
    print("a planted open is found in every form; comments, strings and the walk itself are not")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    found = opens_in(argv[1])
    for line in found:
        print(line)
    if found:
        print("open these through the file layer (platform::OpenWalked and the routines on it)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
