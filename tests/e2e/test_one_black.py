"""One black: every cell of the door's screens, as the caller's terminal shows them during a real
visit, has its colours set by the door. A cell left in the terminal's default colours shows as a
patch on a theme whose default background is not the palette's black (or whose default text is
black), so none may be."""

import unittest

from door_harness import Visit


def default_cells(screen):
    """The cells, 1-based, whose background or foreground is the terminal's default."""
    return [(y + 1, x + 1, screen.buffer[y][x].data) for y in range(screen.lines) for x in range(screen.columns)
            if "default" in (screen.buffer[y][x].bg, screen.buffer[y][x].fg)]


class OneBlack(unittest.TestCase):
    def assert_all_set(self, caller, name):
        found = default_cells(caller.screen)
        self.assertEqual(found[:10], [], "%s: %d cells in the default colours; screen:\n%s"
                         % (name, len(found), caller.text()))

    def test_the_title_and_every_answer(self):
        for letter in "ABCDEFGH":
            with self.subTest(answer=letter):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                # pyte paints on a clear only the cells written before: a host's menu fills them
                # all first, as a real terminal's clear paints every cell.
                caller = visit.start_on_socket(before="." * (80 * 25) + "\x1b[H")
                caller.wait_for("What is your complaint")
                caller.drain(0.1)
                if letter == "A":  # the title is the same on every visit
                    self.assert_all_set(caller, "HRRMPH.ANS")
                caller.send(letter.lower())
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.drain(0.1)
                self.assert_all_set(caller, "ANSWER%s.ANS" % letter)
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
