"""A door that prints 40 lines without clearing: on callers' screens of 24, 25 and 50 rows, told by
the cursor report or by telnet, the text window is the caller's height less one; it scrolls at its
bottom and the last lines stand in order with none overwritten. The sysop's 80 x 25 console shows
the window's bottom rows."""

import os
import subprocess
import unittest

from door_harness import SysopConsole, Visit
from test_one_black import default_cells, paint
from test_telnet_hosts import DO, ECHO, IAC, NAWS, SGA, TTYPE, WILL, TelnetCaller, door_env, tcp_pair, window_size

NUMBERED_LINES = os.path.abspath(os.environ.get("NUMBERED_LINES", os.path.join(os.path.dirname(__file__), "..", "..", "build", "tests",
                                                               "numbered_lines")))
LAST_23 = ["Line %02d" % n for n in range(18, 41)]


def on_socket(visit, rows, env=None):
    """Plain bytes on standard input and output: the size comes from the cursor report."""
    return paint(visit.start_on_socket(program=NUMBERED_LINES, env=env), rows)


def on_telnet(visit, rows):
    """A telnet client on standard input and output that reports its window (NAWS) at once."""
    client, accepted = tcp_pair()
    caller = paint(TelnetCaller(client), rows)
    caller.send_raw(bytes([IAC, WILL, NAWS]) + window_size(80, rows) +
                    bytes([IAC, WILL, TTYPE, IAC, DO, ECHO, IAC, DO, SGA]))
    caller.agreed |= {(DO, ECHO), (DO, SGA), (WILL, NAWS)}
    visit.proc = subprocess.Popen([NUMBERED_LINES, "door.cfg", "/TELNET"], cwd=visit.dir, env=door_env(),
                                  stdin=accepted, stdout=accepted, stderr=subprocess.DEVNULL, start_new_session=True)
    accepted.close()
    visit._keep.append(client)
    visit.caller = caller
    return caller


class Scrolling(unittest.TestCase):
    def see_the_last_lines(self, visit, caller, rows):
        caller.wait_for("Line 40")
        caller.drain(0.2)
        shown = [r.rstrip() for r in caller.screen.display]
        window = max(23, rows - 1)
        last = ["Line %02d" % n for n in range(max(1, 41 - window), 41)]
        self.assertEqual(shown[:len(last)], last, "\n".join(shown))
        self.assertEqual(shown[len(last):], [""] * (rows - len(last)), "\n".join(shown))
        # The rows scrolled in are the palette's black, as the rows above them.
        self.assertEqual(default_cells(caller.screen, range(len(last)))[:5], [])
        caller.send("x")
        self.assertEqual(visit.wait_exit(), 0)

    def test_forty_lines_on_24_25_and_50_rows(self):
        for line, start in (("cursor report", on_socket), ("telnet", on_telnet)):
            for rows in (24, 25, 50):
                with self.subTest(line=line, rows=rows):
                    visit = Visit(None, sample="e2e/door-sys-crlf")
                    self.addCleanup(visit.close)
                    self.see_the_last_lines(visit, start(visit, rows), rows)

    def test_the_sysop_console_shows_the_same_last_lines(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        console = SysopConsole(visit.dir)
        self.addCleanup(console.close)
        env = {"SYSOP_CONSOLE": console.tty, "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        caller = on_socket(visit, 50, env)
        caller.wait_for("Line 40")
        console.wait_for("Line 40")
        self.assertEqual([r.rstrip() for r in console.rows()[:23]], LAST_23, console.capture())
        caller.send("x")
        self.assertEqual(visit.wait_exit(), 0)

    def test_a_console_as_tall_as_the_caller_shows_all_of_the_window(self):
        visit = Visit(None, sample="e2e/door-sys-crlf")
        self.addCleanup(visit.close)
        console = SysopConsole(visit.dir, width=132, height=50)
        self.addCleanup(console.close)
        env = {"SYSOP_CONSOLE": console.tty, "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        caller = on_socket(visit, 50, env)
        caller.wait_for("Line 40")
        console.wait_for("Line 40")
        rows = [r.rstrip() for r in console.rows()]
        # The 49 rows of the window, then the status rows folded into the terminal's last row.
        self.assertEqual(rows[:40], ["Line %02d" % n for n in range(1, 41)], console.capture())
        self.assertEqual(rows[40:49], [""] * 9, console.capture())
        self.assertIn("Morgan Reyes", rows[49])
        caller.send("x")
        self.assertEqual(visit.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
