"""One black: every cell of the door's screens, as the caller's terminal shows them during a real
visit, has its colours set by the door. A cell left in the terminal's default colours shows as a
patch on a theme whose default background is not the palette's black (or whose default text is
black), so none may be."""

import unittest

import pyte

from door_harness import Visit


class PaintingScreen(pyte.Screen):
    """A terminal that paints as xterm and xterm.js do: a clear, and a row scrolled in at the
    bottom, take the current colours in every cell (pyte alone leaves unwritten cells default)."""

    def _paint(self, rows):
        for y in rows:
            for x in range(self.columns):
                self.buffer[y][x] = self.cursor.attrs

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how in (2, 3):
            self._paint(range(self.lines))

    def index(self):
        bottom = self.margins.bottom if self.margins else self.lines - 1
        scrolls = self.cursor.y == bottom
        super().index()
        if scrolls:
            self._paint([bottom])


def paint(caller, rows=25):
    """The caller's terminal made a painting one of the given height (nothing read yet)."""
    caller.screen = PaintingScreen(80, rows)
    caller.stream = pyte.Stream(caller.screen)
    return caller


def default_cells(screen, rows=None):
    """The cells, 1-based, whose background or foreground is the terminal's default."""
    return [(y + 1, x + 1, screen.buffer[y][x].data) for y in (rows or range(screen.lines))
            for x in range(screen.columns) if "default" in (screen.buffer[y][x].bg, screen.buffer[y][x].fg)]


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
                caller = paint(visit.start_on_socket())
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

    def test_every_row_of_the_art_is_painted_on_a_terminal_without_back_colour_erase(self):
        # pyte alone is such a terminal: a clear leaves every cell in its default colours, and only
        # what the door writes has its own.
        for letter, rows in (("A", 22), ("F", 22)):
            with self.subTest(answer=letter):
                visit = Visit(None, sample="e2e/door-sys-crlf")
                self.addCleanup(visit.close)
                caller = visit.start_on_socket()
                caller.wait_for("What is your complaint")
                caller.drain(0.1)
                found = default_cells(caller.screen, range(23))
                self.assertEqual(found[:10], [], "HRRMPH.ANS:\n" + caller.text())
                caller.send(letter.lower())
                caller.wait_for("Press \\(ENTER\\) to Continue")
                caller.drain(0.1)
                found = default_cells(caller.screen, range(rows))
                self.assertEqual(found[:10], [], "ANSWER%s.ANS:\n%s" % (letter, caller.text()))
                caller.send("\r")
                self.assertEqual(visit.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
