"""The benchmark's harness still measures: one quick pass of its first figures against this build."""

import os
import subprocess
import sys
import tempfile
import unittest

from door_harness import HRRMPH

BENCH = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "bench.py")


class BenchQuick(unittest.TestCase):
    def test_quick_pass_prints_the_first_figures(self):
        with tempfile.TemporaryDirectory() as tools, tempfile.TemporaryDirectory() as scratch:
            for d in (tools, scratch):
                os.chmod(d, 0o755)  # the plain programs run as nobody when we are root
            run = subprocess.run([sys.executable, BENCH, "--quick", "--door", HRRMPH, "--tools", tools],
                                 env=dict(os.environ, TMPDIR=scratch), capture_output=True, text=True,
                                 timeout=120)
            left = os.listdir(scratch)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        figure = r"[0-9]+\.[0-9]+"
        self.assertRegex(run.stdout, r"start to the caller's first byte +\| %s ms +\| %s ms" % (figure, figure))
        self.assertRegex(run.stdout, r"time to the question \S.*\| %s s" % figure)
        self.assertRegex(run.stdout, r"hang-up to exit +\| %s ms, drop file written back, code 0 +\| %s ms"
                         % (figure, figure))
        self.assertEqual(left, [], "the harness left its temporary files behind")


if __name__ == "__main__":
    unittest.main()
