"""The docs' front door and pictures: README's first screen holds the two commands and a picture and
links every guide, and scripts/screenshots still makes the pictures from the door as it runs (three
PNGs of the terminal's whole width, the console's with its two status rows under the caller's
screen)."""

import os
import struct
import subprocess
import tempfile
import unittest

from door_harness import HRRMPH

SOURCE = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PICTURES = ("title.png", "answer.png", "console.png")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


class Screenshots(unittest.TestCase):
    def test_script_makes_the_three_pictures(self):
        with tempfile.TemporaryDirectory() as out:
            made = subprocess.run([os.path.join(SOURCE, "scripts", "screenshots"), "--door", HRRMPH, "--out", out],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            self.assertEqual(sorted(os.listdir(out)), sorted(PICTURES))
            sizes = {name: png_size(os.path.join(out, name)) for name in PICTURES}
        # 80 columns of 9-pixel cells; the caller's screen is the door's 23 rows at least, the
        # console's 25 rows of 16 pixels.
        self.assertTrue(all(width == 720 for width, _ in sizes.values()), sizes)
        self.assertGreaterEqual(sizes["title.png"][1], 23 * 16, sizes)
        self.assertEqual(sizes["console.png"][1], 25 * 16, sizes)

    def test_readme_is_the_front_door(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        # Its first screen: the two commands, then a picture.
        first_screen = "\n".join(readme.split("\n")[:30])
        self.assertRegex(first_screen, r"^# .*\n\n?(<!--.*-->\n)?```sh\nscripts/run-local\nscripts/test-all\n```\n")
        self.assertRegex(first_screen, r"!\[[^]]+\]\(docs/images/\w+\.png\)")
        for guide in ("docs/sysop.md", "docs/hosts.md", "docs/door-authors.md", "docs/tutorial.md", "bench/README.md"):
            self.assertIn("](%s)" % guide, readme)
            self.assertTrue(os.path.exists(os.path.join(SOURCE, guide)), guide)

    def test_docs_show_the_pictures_the_script_makes(self):
        for doc in ("README.md", "docs/sysop.md"):
            with open(os.path.join(SOURCE, doc)) as f:
                text = f.read()
            with self.subTest(doc=doc):
                shown = [name for name in PICTURES if "images/" + name in text]
                self.assertTrue(shown, doc)
                for name in shown:
                    self.assertTrue(os.path.exists(os.path.join(SOURCE, "docs", "images", name)), name)


if __name__ == "__main__":
    unittest.main()
