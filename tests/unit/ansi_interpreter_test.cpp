#include "platform/terminal/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/display.h"
#include "platform/console/local_console.h"
#include "platform/terminal/text_screen.h"
#include "screen_golden.h"

// The tests reach the framework's internals.
using namespace tessera;

using platform::AnsiInterpreter;
using platform::TextScreen;

namespace {

struct Driver {
  TextScreen screen;
  AnsiInterpreter ansi{screen};
  Driver& Feed(const std::string& bytes) {
    ansi.Feed(bytes);
    return *this;
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A title box in double lines, a shaded bar, half blocks and colours, the way BBS art is drawn.
std::string TitleBoxArt() {
  return "\x1b[0m\x1b[2J"
         "\x1b[1;34m\xC9" + Repeat("\xCD", 30) + "\xBB\r\n"
         "\xBA\x1b[1;33;44m   THE COMPLAINT DEPARTMENT   \x1b[0;1;34m\xBA\r\n"
         "\xC8" + Repeat("\xCD", 30) + "\xBC\r\n"
         "\x1b[5;10H\x1b[0;31m\xB0\xB1\xB2\xDB\x1b[1m\xDB\xB2\xB1\xB0"
         "\x1b[7;1H\x1b[32m\xDC\xDC\xDC\x1b[42;30mgrass\x1b[0m\xDF\xDF"
         "\x1b[9;3H\x1b[5;31;47mBLINK\x1b[7m rev \x1b[0m"
         "\x1b[10;72H\x1b[36mwraps at col 80\r\n";
}

// Cursor moves draw a staircase and a frame without any CR or LF.
std::string StaircaseArt() {
  std::string art = "\x1b[2J\x1b[H";
  for (int i = 0; i < 8; ++i) art += "\xDB\x1b[B";  // step down-right
  art += "\x1b[s";                                  // remember the foot of the stairs
  art += "\x1b[2;40f\xDA\xC4\xC4\xBF\x1b[B\x1b[D\xB3\x1b[B\x1b[D\xD9\x1b[3D\xC4\xC4\x1b[3D\xC0\x1b[A\x1b[D\xB3";
  art += "\x1b[u*\x1b[0C+\x1b[;H@\x1b[24;80H#\x1b[99;99f\x1b[1D$";  // # wraps to row 25 unscrolled
  return art;
}

}  // namespace

TEST(AnsiGolden, TitleBoxArt) {
  Driver d;
  d.Feed(TitleBoxArt());
  ExpectGolden("ansi_title_box.txt", d.screen.DumpText());
  ExpectGolden("ansi_title_box.attr", d.screen.DumpAttributes());
}

TEST(AnsiGolden, ArtFedOneByteAtATimeDrawsTheSame) {
  // Screen files reach the driver in 256-byte chunks, cutting sequences anywhere.
  Driver whole, bytewise;
  whole.Feed(TitleBoxArt() + StaircaseArt());
  for (char c : TitleBoxArt() + StaircaseArt()) bytewise.Feed(std::string(1, c));
  EXPECT_EQ(bytewise.screen.Cells(), whole.screen.Cells());
  EXPECT_EQ(bytewise.screen.Row(), whole.screen.Row());
  EXPECT_EQ(bytewise.screen.Col(), whole.screen.Col());
}

TEST(AnsiGolden, StaircaseOfCursorMoves) {
  Driver d;
  d.Feed(StaircaseArt());
  ExpectGolden("ansi_staircase.txt", d.screen.DumpText());
}

TEST(AnsiGolden, ScrollingInA23RowWindowKeepsTheStatusRows) {
  Driver d;
  d.screen.Locate(24, 1);
  d.screen.SetColour(0, 7);
  d.screen.Print(" status: caller name " + std::string(59, ' '));
  d.screen.Print(" Alt-H help " + std::string(67, ' '));
  d.screen.SetColour(7, 0);
  d.screen.SetWindow(1, 23);
  d.screen.Locate(1, 1);
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "\x1b[1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) + "\r\n";
  d.Feed(lines);
  ExpectGolden("ansi_scroll_23.txt", d.screen.DumpText());
  ExpectGolden("ansi_scroll_23.attr", d.screen.DumpAttributes());
  EXPECT_EQ(d.screen.Row(), 23);

  // The same art with the window opened to 25 rows scrolls the status rows away.
  d.screen.SetWindow(1, 25);
  d.screen.Locate(25, 1);
  d.Feed("\r\n\r\n");
  EXPECT_EQ(d.screen.DumpText().substr(d.screen.DumpText().rfind("Line 30")), "Line 30\n\n status: caller name\n Alt-H help\n\n\n");
}

TEST(AnsiGolden, MalformedSequencesAreSwallowed) {
  Driver d;
  d.Feed("1\x1b[?7h"                 // private marker
         "2\x1b[=3h"                 // another private mode
         "3\x1b[5;3x"                // unknown final
         "4\x1b[" + Repeat("1;", 20) + "31m"  // too many parameters
         "5\x1b[1 q"                 // intermediate byte
         "6\x1b[3:4m"                // sub-parameters
         "7\x1b[12\xB0"              // cut short by a high byte: both dropped
         "8\x1b[2;\x1b[1;32m"        // cut short by a new sequence that then works
         "9\x1bQ"                    // a lone ESC is dropped, the Q is text
         "\x1b\x1b[0mA"              // ESC ESC [: the first ESC is dropped
         "\x1b[6n\x1b[?25lB\r\n");
  ExpectGolden("ansi_malformed.txt", d.screen.DumpText());
  ExpectGolden("ansi_malformed.attr", d.screen.DumpAttributes());
}

TEST(AnsiInterpreter, CursorMovesClampToTheScreen) {
  struct Case {
    const char* seq;
    int row, col;
  } cases[] = {
      {"\x1b[H", 1, 1},        {"\x1b[10;20H", 10, 20}, {"\x1b[10;20f", 10, 20}, {"\x1b[0;0H", 1, 1},
      {"\x1b[;7H", 1, 7},      {"\x1b[7H", 7, 1},       {"\x1b[30;90H", 25, 80}, {"\x1b[A", 4, 10},
      {"\x1b[0A", 4, 10},      {"\x1b[3A", 2, 10},      {"\x1b[99A", 1, 10},     {"\x1b[B", 6, 10},
      {"\x1b[99B", 25, 10},    {"\x1b[C", 5, 11},       {"\x1b[99C", 5, 80},     {"\x1b[4D", 5, 6},
      {"\x1b[99D", 5, 1},      {"\t", 5, 17},           {"\x1b[9D\t", 5, 9},     {"\x1b[65C\t", 5, 80},      {"\x1b[70C\t", 5, 80},
      {"\x1b[s\x1b[H\x1b[u", 5, 10},
      {"\x1b[3\r;4H", 3, 4},  // a control inside a sequence acts and the sequence goes on
  };
  for (const Case& c : cases) {
    Driver d;
    d.screen.Locate(5, 10);
    d.Feed(c.seq);
    EXPECT_EQ(d.screen.Row(), c.row) << testing::PrintToString(std::string(c.seq));
    EXPECT_EQ(d.screen.Col(), c.col) << testing::PrintToString(std::string(c.seq));
  }
}

TEST(AnsiInterpreter, ColoursFollowThePcAttributeModel) {
  struct Case {
    const char* seq;
    int attribute;
  } cases[] = {
      {"\x1b[0m", 0x07},           {"\x1b[m", 0x07},        {"\x1b[1m", 0x0F},
      {"\x1b[31m", 0x04},          {"\x1b[1;31m", 0x0C},    {"\x1b[33;44m", 0x16},
      {"\x1b[34;43m", 0x61},       {"\x1b[36m", 0x03},      {"\x1b[35m", 0x05},
      {"\x1b[5;32m", 0x82},        {"\x1b[7m", 0x70},       {"\x1b[1;7;32m", 0x28},
      {"\x1b[1;37;41m\x1b[m", 0x07}, {"\x1b[1;36m\x1b[0;36m", 0x03}, {"\x1b[4m", 0x07},
      {"\x1b[1;5;37;40m", 0x8F},   {"\x1b[31m\x1b[;1m", 0x0F},
  };
  for (const Case& c : cases) {
    Driver d;
    d.Feed(c.seq);
    d.Feed("x");
    EXPECT_EQ(d.screen.CellAt(1, 1) >> 8, c.attribute) << testing::PrintToString(std::string(c.seq));
  }
}

TEST(AnsiInterpreter, ColourSequencesBuildOnTheConsolesOwnColour) {
  Driver d;
  d.screen.SetColour(12, 1);  // as the console's colour call leaves it
  d.Feed("a\x1b[5mb\x1b[42mc");
  EXPECT_EQ(d.screen.CellAt(1, 1) >> 8, 0x1C);
  EXPECT_EQ(d.screen.CellAt(1, 2) >> 8, 0x9C);
  EXPECT_EQ(d.screen.CellAt(1, 3) >> 8, 0xAC);
}

TEST(AnsiInterpreter, EraseStaysInsideTheWindowAndTheLine) {
  auto filled = [] {
    auto d = std::make_unique<Driver>();
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) d->screen.WriteCell(row, col, 'x', 0x07);
    d->screen.SetWindow(1, 23);
    d->screen.Locate(10, 40);
    d->Feed("\x1b[44m");
    return d;
  };
  auto row_text = [](const Driver& d, int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col) out += static_cast<char>(d.screen.CellAt(row, col) & 0xFF);
    return out;
  };
  const std::string xs = std::string(80, 'x'), blanks = std::string(80, ' ');

  auto d = filled();
  d->Feed("\x1b[2J");
  EXPECT_EQ(row_text(*d, 1), blanks);
  EXPECT_EQ(row_text(*d, 23), blanks);
  EXPECT_EQ(d->screen.CellAt(23, 80) >> 8, 0x17);
  EXPECT_EQ(row_text(*d, 24), xs);
  EXPECT_EQ(row_text(*d, 25), xs);
  EXPECT_EQ(d->screen.Row(), 1);
  EXPECT_EQ(d->screen.Col(), 1);

  d = filled();
  d->Feed("\x1b[J");
  EXPECT_EQ(row_text(*d, 9), xs);
  EXPECT_EQ(row_text(*d, 10), std::string(39, 'x') + std::string(41, ' '));
  EXPECT_EQ(row_text(*d, 23), blanks);
  EXPECT_EQ(row_text(*d, 24), xs);
  EXPECT_EQ(d->screen.Col(), 40);

  d = filled();
  d->Feed("\x1b[1J");
  EXPECT_EQ(row_text(*d, 1), blanks);
  EXPECT_EQ(row_text(*d, 10), std::string(40, ' ') + std::string(40, 'x'));
  EXPECT_EQ(row_text(*d, 11), xs);

  struct Line {
    const char* seq;
    std::string row;
  } lines[] = {
      {"\x1b[K", std::string(39, 'x') + std::string(41, ' ')},
      {"\x1b[0K", std::string(39, 'x') + std::string(41, ' ')},
      {"\x1b[1K", std::string(40, ' ') + std::string(40, 'x')},
      {"\x1b[2K", blanks},
      {"\x1b[3K", xs},
  };
  for (const Line& l : lines) {
    d = filled();
    d->Feed(l.seq);
    EXPECT_EQ(row_text(*d, 10), l.row) << testing::PrintToString(std::string(l.seq));
    EXPECT_EQ(row_text(*d, 9), xs);
    EXPECT_EQ(d->screen.Col(), 40);
  }
}

namespace {
struct CountingDisplay final : platform::Display {
  int draws = 0, beeps = 0;
  TextScreen last;  // the cells of the last draw
  void Draw(const TextScreen& screen) override {
    ++draws;
    last = screen;
  }
  void Beep() override { ++beeps; }
  void Suspend() override {}
  void Resume() override {}
  bool Attached() override { return true; }
};
}  // namespace

// One update per burst: nothing is drawn while output keeps coming for less than a burst's
// length, everything is drawn when the door is about to wait, and no change is ever lost.
TEST(LocalConsole, DrawsOncePerBurstAndLosesNoCell) {
  CountingDisplay display;
  std::int64_t now = 1000;
  platform::LocalConsole console(display, [&] { return now; });
  console.WriteDevice("\x1b[1;31mRing\a");
  EXPECT_EQ(display.beeps, 1);  // a bell is not held back
  console.Print("\a");
  console.Bell();
  console.SetColour(28, 0);
  console.Locate(3, 3);
  for (int col = 1; col <= 80; ++col) console.WriteCell(25, col, 'x', 0x70);
  console.WriteCell(1, 1, 'Z', 0x1F);
  EXPECT_EQ(display.beeps, 3);
  EXPECT_EQ(display.draws, 0);

  console.Flush();
  ASSERT_EQ(display.draws, 1);
  EXPECT_EQ(display.last.CellAt(1, 1), platform::MakeCell('Z', 0x1F));
  EXPECT_EQ(display.last.CellAt(1, 2), platform::MakeCell('i', 0x0C));
  EXPECT_EQ(display.last.CellAt(25, 80), platform::MakeCell('x', 0x70));
  EXPECT_EQ(display.last.Row(), 3);
  console.Flush();  // nothing changed since
  EXPECT_EQ(display.draws, 1);

  // Output that goes on without a pause is drawn every burst's length, not once per write.
  for (int i = 0; i < 1000; ++i) {
    console.Print("y");
    now += 1;
  }
  EXPECT_GE(display.draws, 1000 / (platform::LocalConsole::kBurstMilliseconds + 1));
  EXPECT_LE(display.draws, 1 + 1000 / platform::LocalConsole::kBurstMilliseconds);
  console.Flush();
  EXPECT_EQ(display.last.Cells(), console.Screen().Cells());
  EXPECT_EQ(console.Screen().Attribute(), 0x8C);
}
