"""The benchmark's harness still measures: one quick pass of its first figures against this build."""

import os
import subprocess
import sys
import tempfile
import unittest

from door_harness import HRRMPH, require, run_directory

BENCH = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "bench.py")


class BenchQuick(unittest.TestCase):
    @staticmethod
    def door_user():
        """The bench runs its doors as nobody when it is root; their run directory must be theirs."""
        return "nobody" if os.geteuid() == 0 else None

    def test_quick_pass_prints_the_first_figures(self):
        with tempfile.TemporaryDirectory() as tools, tempfile.TemporaryDirectory() as scratch:
            for d in (tools, scratch):
                os.chmod(d, 0o755)  # the plain programs run as nobody when we are root
            env = dict(os.environ, TMPDIR=scratch, XDG_RUNTIME_DIR=run_directory(self.door_user()))
            run = subprocess.run([sys.executable, BENCH, "--quick", "--door", HRRMPH, "--tools", tools],
                                 env=env, capture_output=True, text=True, timeout=120)
            left = os.listdir(scratch)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        figure = r"[0-9]+\.[0-9]+"
        self.assertRegex(run.stdout, r"start to the caller's first byte +\| %s ms +\| %s ms" % (figure, figure))
        self.assertRegex(run.stdout, r"time to the question \S.*\| %s s" % figure)
        self.assertRegex(run.stdout, r"hang-up to exit +\| %s ms, drop file written back, code 0 +\| %s ms"
                         % (figure, figure))
        self.assertEqual(left, [], "the harness left its temporary files behind")


if __name__ == "__main__":
    require("nobody")
    unittest.main()
