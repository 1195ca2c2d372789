/*
 * Checks an in-memory text screen of 25 rows by 80 columns, together with the code page 437 tables
 * that turn its bytes into Unicode, UTF-8 and ASCII. Each test builds its own screen, places the
 * cursor, prints or writes cells, and reads the outcome back from dumps or single cells, so the
 * tests share no state and can run in any order. The text dump drops blanks at the end of a row
 * and gives glyphs as UTF-8, so raw bytes and colours are read from the cells instead. Rows and
 * columns count from 1.
 */
#include "platform/terminal/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/cp437.h"

// The tests reach the framework's internals.
using namespace tessera;

using platform::TextScreen;

namespace {

// A cell holds the glyph byte in its low eight bits and the attribute above them: 0x4E20 is a
// blank with attribute 0x4E.
char CharAt(const TextScreen& s, int row, int col) { return static_cast<char>(s.CellAt(row, col) & 0xFF); }
int AttrAt(const TextScreen& s, int row, int col) { return s.CellAt(row, col) >> 8; }

// Row n of the text dump.
std::string DumpRow(const TextScreen& s, int row) {
  std::string dump = s.DumpText();
  std::size_t start = 0;
  // Steps over row - 1 line ends, so row 3 skips two. Keep row within 1 to 25: a search that finds
  // nothing gives npos, and npos + 1 is 0, which starts again at the first row.
  for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
  return dump.substr(start, dump.find('\n', start) - start);
}

}  // namespace

TEST(TextScreen, StartsBlankInGreyOnBlackWithTheWholeScreenAsWindow) {
  TextScreen s;
  EXPECT_EQ(s.DumpText(), std::string(25, '\n'));
  std::string grey_row = "";
  for (int i = 0; i < 80; ++i) grey_row += "07";
  // Each cell is dumped as two hex digits, so a row takes 80 * 2 characters plus its line end, 161
  // in all.
  EXPECT_EQ(s.DumpAttributes().substr(0, 161), grey_row + "\n");
  EXPECT_EQ(s.DumpAttributes().size(), 25u * 161u);
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1);
  EXPECT_EQ(s.WindowTop(), 1);
  EXPECT_EQ(s.WindowBottom(), 25);
  EXPECT_TRUE(s.CursorVisible());
}

TEST(TextScreen, PrintWrapsAfterColumn80) {
  TextScreen s;
  s.Locate(3, 78);
  // The letters a, b and c fill columns 78 to 80; d wraps to column 1 of row 4 and leaves the
  // cursor in column 2.
  s.Print("abcd");
  EXPECT_EQ(DumpRow(s, 3), std::string(77, ' ') + "abc");
  EXPECT_EQ(DumpRow(s, 4), "d");
  EXPECT_EQ(s.Row(), 4);
  EXPECT_EQ(s.Col(), 2);
  // Writing the very last column waits there; the next character wraps, a CR LF does not
  // leave an empty row.
  s.Locate(5, 80);
  s.Print("z");
  EXPECT_EQ(s.Row(), 5);
  EXPECT_EQ(s.Col(), 80);
  s.Print("y");
  EXPECT_EQ(s.Row(), 6);
  EXPECT_EQ(s.Col(), 2);
  s.Locate(7, 80);
  // The wrap after z is still pending, so CR returns to column 1 of row 7 and LF moves to row 8.
  // Wrapping at once would have put the text on row 9.
  s.Print("z\r\nnext");
  EXPECT_EQ(DumpRow(s, 8), "next");
}

TEST(TextScreen, ScrollingMovesOnlyTheWindowAndBlanksItsBottomInTheCurrentColour) {
  TextScreen s;
  s.Locate(24, 1);
  s.Print("status one");
  s.Locate(25, 1);
  s.Print("status two");
  s.SetWindow(1, 23);
  s.Locate(1, 1);
  s.Print("top");
  s.Locate(23, 1);
  s.Print("bottom");
  // The colour changes only just before the scroll, which tells the two rows apart: the new blank
  // row takes 0x1F, while the row that moves up to 22 keeps its 0x07.
  s.SetColour(15, 1);
  s.NewLine();
  EXPECT_EQ(DumpRow(s, 1), "");
  EXPECT_EQ(DumpRow(s, 22), "bottom");
  EXPECT_EQ(DumpRow(s, 23), "");
  EXPECT_EQ(AttrAt(s, 23, 1), 0x1F);
  EXPECT_EQ(AttrAt(s, 22, 1), 0x07);
  EXPECT_EQ(DumpRow(s, 24), "status one");
  EXPECT_EQ(DumpRow(s, 25), "status two");
  EXPECT_EQ(s.Row(), 23);
  EXPECT_EQ(s.Col(), 1);

  // Filling the window's last cell does not scroll; the character after it does.
  s.Locate(23, 80);
  s.Print("!");
  EXPECT_EQ(DumpRow(s, 23), std::string(79, ' ') + "!");
  s.Print("?");
  EXPECT_EQ(DumpRow(s, 22), std::string(79, ' ') + "!");
  EXPECT_EQ(DumpRow(s, 23), "?");
  EXPECT_EQ(s.Row(), 23);
}

TEST(TextScreen, TheStatusRowsBelowTheWindowNeverScroll) {
  TextScreen s;
  s.SetWindow(1, 23);
  s.Locate(1, 1);
  s.Print("kept");
  s.Locate(25, 79);
  // x and y take columns 79 and 80 and z wraps. The two line feeds then find the cursor on the
  // last row, below the window, and must neither move it nor scroll.
  s.Print("xyz\n\n");
  EXPECT_EQ(DumpRow(s, 1), "kept");
  // The wrap comes back to column 1 of the same last row: nothing above it moved.
  EXPECT_EQ(DumpRow(s, 25), "z" + std::string(77, ' ') + "xy");
  EXPECT_EQ(DumpRow(s, 24), "");
  EXPECT_EQ(s.Row(), 25);
}

TEST(TextScreen, ControlBytesActLikeAPcConsole) {
  TextScreen s;
  s.Locate(2, 5);
  s.Print("ab\bX");  // BS steps back over b
  EXPECT_EQ(DumpRow(s, 2), "    aX");
  s.Print("\rY");
  EXPECT_EQ(DumpRow(s, 2), "Y   aX");
  // Y left the cursor in column 2, so Z lands in column 2 of the next row.
  s.Print("\nZ");  // LF keeps the column
  EXPECT_EQ(DumpRow(s, 3), " Z");
  s.Locate(4, 1);
  s.Print("\b\b");  // BS stops at column 1
  EXPECT_EQ(s.Col(), 1);

  // TakeBell reports a bell and clears it in the same call, so one BEL gives true once and then
  // false.
  EXPECT_FALSE(s.TakeBell());
  s.Print("\a");
  EXPECT_EQ(s.Col(), 1);  // not drawn
  EXPECT_TRUE(s.TakeBell());
  EXPECT_FALSE(s.TakeBell());

  // Other control bytes are glyphs in text memory.
  s.Print("\x01\x1b");
  EXPECT_EQ(CharAt(s, 4, 1), '\x01');
  EXPECT_EQ(CharAt(s, 4, 2), '\x1b');
  EXPECT_EQ(DumpRow(s, 4), "\u263A\u2190");
}

TEST(TextScreen, ClearWindowBlanksOnlyTheWindowAndHomesToItsTop) {
  TextScreen s;
  // Marks column 1 of every row, so that rows 2 and 24, just outside the window, show whether the
  // clearing went too far.
  for (int row = 1; row <= 25; ++row) s.WriteCell(row, 1, 'x', 0x07);
  s.SetWindow(3, 23);
  s.SetColour(14, 4);
  s.Locate(10, 10);
  s.ClearWindow();
  EXPECT_EQ(CharAt(s, 2, 1), 'x');
  EXPECT_EQ(CharAt(s, 24, 1), 'x');
  for (int row = 3; row <= 23; ++row) {
    EXPECT_EQ(CharAt(s, row, 1), ' ');
    // Column 80 shows that the colour reaches the end of the row: background 4 and foreground 14
    // give 0x4E.
    EXPECT_EQ(AttrAt(s, row, 80), 0x4E);
  }
  EXPECT_EQ(s.Row(), 3);
  EXPECT_EQ(s.Col(), 1);
}

TEST(TextScreen, ColourNumbersSixteenAndUpBlink) {
  // The background goes in the high digit, and a foreground of 16 or more sets bit 0x80 and keeps
  // the remainder. For 28 on 0 that is 28 - 16 = 12, or 0x0C, plus 0x80, which gives 0x8C.
  struct Case {
    int fg, bg, attribute;
  } cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {28, 0, 0x8C}, {31, 4, 0xCF}, {16, 7, 0xF0}};
  for (const Case& c : cases) {
    TextScreen s;
    s.SetColour(c.fg, c.bg);
    EXPECT_EQ(s.Attribute(), c.attribute) << c.fg << "," << c.bg;
  }
}

TEST(TextScreen, LocateAndWriteCellStayOnTheScreen) {
  TextScreen s;
  // Locate pulls each coordinate to the nearest edge, while WriteCell ignores a position off the
  // screen. The dump at the end would show a stray x if either bad write had been pulled in as
  // well.
  s.Locate(0, 0);
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1);
  s.Locate(99, 81);
  EXPECT_EQ(s.Row(), 25);
  EXPECT_EQ(s.Col(), 80);
  s.WriteCell(26, 1, 'x', 0x07);
  s.WriteCell(1, 0, 'x', 0x07);
  s.WriteCell(25, 80, 'y', 0x1E);
  EXPECT_EQ(s.CellAt(25, 80), platform::MakeCell('y', 0x1E));
  EXPECT_EQ(s.DumpText(), std::string(24, '\n') + std::string(79, ' ') + "y\n");
}

TEST(Cp437, GlyphsAsUnicodeUtf8AndAscii) {
  struct Case {
    std::uint8_t byte;
    char32_t code_point;
    const char* utf8;
    char ascii;
  } cases[] = {
      {0x00, 0x0020, " ", ' '},        {0x01, 0x263A, "\u263A", '@'}, {0x41, 0x0041, "A", 'A'},
      {0x7F, 0x2302, "\u2302", '^'},   {0x80, 0x00C7, "\u00C7", 'C'}, {0x9E, 0x20A7, "\u20A7", 'P'},
      {0xB0, 0x2591, "\u2591", '#'},   {0xB3, 0x2502, "\u2502", '|'}, {0xC4, 0x2500, "\u2500", '-'},
      {0xC9, 0x2554, "\u2554", '+'},   {0xCD, 0x2550, "\u2550", '='}, {0xDB, 0x2588, "\u2588", '#'},
      {0xE1, 0x00DF, "\u00DF", 'B'},   {0xFE, 0x25A0, "\u25A0", '#'}, {0xFF, 0x00A0, "\u00A0", ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Cp437ToUnicode(c.byte), c.code_point) << int(c.byte);
    EXPECT_EQ(platform::Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
    EXPECT_EQ(platform::Cp437ToAscii(c.byte), c.ascii) << int(c.byte);
  }
  for (int b = 0; b < 256; ++b) {
    char a = platform::Cp437ToAscii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 32 && a < 127) << "byte " << b;
  }
}

// A run of cells is the cells written one by one: cut where it leaves the screen, on either side,
// never wrapped or scrolled, the cursor and the current colour untouched.
TEST(TextScreen, WriteCellsIsWriteCellAlongTheRow) {
  // The starts left of column 1 test the cut at the front: "abcdef" from column -2 puts a, b and c
  // off the screen and d, e and f in columns 1 to 3. "HOME=Help" from column 78 keeps only HOM.
  struct Case {
    int row, col;
    std::string glyphs;
  } cases[] = {
      {24, 1, std::string(80, ' ')}, {25, 75, "14:03"}, {25, 78, "HOME=Help"}, {25, 80, "xy"},
      {1, -2, "abcdef"},             {1, 0, "ab"},      {3, -5, "abc"},        {0, 1, "row 0"},
      {26, 1, "row 26"},             {5, 81, "past"},   {5, 10, ""},
  };
  for (const Case& c : cases) {
    TextScreen one_by_one, run;
    // Both screens start with the same cursor and a colour other than the 0x70 being written, so a
    // run that moved the cursor or changed the current colour would show up below.
    for (TextScreen* s : {&one_by_one, &run}) {
      s->Locate(7, 9);
      s->SetColour(14, 1);
    }
    for (std::size_t i = 0; i < c.glyphs.size(); ++i)
      one_by_one.WriteCell(c.row, c.col + static_cast<int>(i), static_cast<std::uint8_t>(c.glyphs[i]), 0x70);
    run.WriteCells(c.row, c.col, c.glyphs, 0x70);
    const std::string where = std::to_string(c.row) + "," + std::to_string(c.col) + " " + c.glyphs;
    EXPECT_EQ(run.Cells(), one_by_one.Cells()) << where;
    EXPECT_EQ(run.Row(), 7) << where;
    EXPECT_EQ(run.Col(), 9) << where;
    EXPECT_EQ(run.Attribute(), one_by_one.Attribute()) << where;
  }
}
