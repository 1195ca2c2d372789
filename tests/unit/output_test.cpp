// Colour sequences, line breaks, clearing and the colour text writer, byte for byte.
#include <gtest/gtest.h>

#include "framework/core/session_record.h"
#include "framework/output/colour_write.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// Drives the output functions against a test platform and compares what they send to the caller,
// byte for byte, with the escape sequences expected. Every test starts from the same visit: an
// ANSI caller with graphics, local display on, not a local run, cursor at row 1, column 1. A test
// changes the visit's fields, calls a writer, then reads the sent bytes with TakeSent, which also
// empties them, so each expectation covers only the calls since the last one. The same calls also
// move the cursor fields and draw the sysop's screen, which some tests check as well.
struct OutputTest : ::testing::Test {
  TestPlatform os;
  void SetUp() override {
    os.visit.console.CrLf = "\r\n";
    os.visit.caller.AnsiMode = true;
    os.visit.caller.GraphicsCapable = true;
    os.visit.caller.LocalDisplay = true;
    os.visit.caller.LocalMode = false;
    os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
    std::int16_t word = 0;
    os.kit.OpenPort(1, word, {}, false);
  }
  // A std::string rather than a literal, so that E + "[..." concatenates; two literals cannot be
  // added.
  const std::string E = "\x1b";
};

TEST_F(OutputTest, ColourSequencesFollowThePalette) {
  // Colours go in by PC palette number and come out in ANSI order: 12 is 8 + 4, so bright (1) and
  // red (31), and background 1 is blue (44). Foregrounds -1 and 16 fall back to bright white,
  // background 9 to black, each on its own: 16 on 3 keeps its cyan 46. Without graphics the pair
  // asked for is ignored.
  struct Case { int fg, bg; bool graphics; std::string expected; } cases[] = {
      {12, 1, true, "\x1b[1;31;44m"}, {0, 0, true, "\x1b[0;30;40m"}, {7, 7, true, "\x1b[0;37;47m"},
      {-1, 9, true, "\x1b[1;37;40m"}, {16, 3, true, "\x1b[1;37;46m"}, {4, 1, false, "\x1b[1;37;40m"},
  };
  for (const auto& c : cases) {
    os.visit.caller.GraphicsCapable = c.graphics;
    auto s = MakeColourSequences(os.visit, static_cast<std::int16_t>(c.fg), static_cast<std::int16_t>(c.bg));
    EXPECT_EQ(s.Whole(), c.expected) << c.fg << " on " << c.bg;
    // The length is fixed because the intensity digit is sent even when it is 0: ESC, [, 1, ;, 31,
    // ;, 44, m make 10 bytes.
    EXPECT_EQ(s.Whole().size(), 10u);
  }
}

TEST_F(OutputTest, NewLinesCountsAndTheExtraBreakPastTheWindow) {
  NewLines(os.visit, 0);
  NewLines(os.visit, -3);
  os.visit.console.CursorCol = 40;
  NewLines(os.visit, 0);
  EXPECT_EQ(os.visit.console.CursorCol, 40);
  EXPECT_EQ(os.kit.TakeSent(), "");

  // The first break moves from row 22 to 23, the window's last row; the second would pass it, so
  // an extra break is sent and the row stays 23. That makes three breaks for two lines.
  os.visit.console.CursorRow = 22;
  NewLines(os.visit, 2);
  EXPECT_EQ(os.visit.console.CursorRow, 23);
  EXPECT_EQ(os.visit.console.CursorCol, 1);
  EXPECT_EQ(os.kit.TakeSent(), "\r\n\r\n\r\n");

  os.visit.console.CursorRow = 22;
  // An InputLine holding just a carriage return suppresses the extra break, so the same start
  // gives two. It is cleared afterwards so that the later cases are not affected.
  os.visit.console.InputLine = "\r";
  NewLines(os.visit, 2);
  EXPECT_EQ(os.kit.TakeSent(), "\r\n\r\n");
  os.visit.console.InputLine.clear();

  // A caller without ANSI gets one line break a line: the extra one is for the positioning that
  // only an ANSI terminal gets after it.
  os.visit.caller.AnsiMode = false;
  os.visit.console.CursorRow = 23;
  NewLines(os.visit, 1);
  EXPECT_EQ(os.kit.TakeSent(), "\r\n");

  // On an ANSI screen the window is the caller's height less one: it scrolls at its own bottom,
  // whatever that is; past the tallest window followed, the scroll comes from the real bottom row
  // and the cursor comes back under the window.
  os.visit.caller.AnsiMode = true;
  // Each case starts one row above the window's bottom, so the first of two lines is a plain break
  // and `sent` is what the second one adds. A 20-row screen still gets a window of 23, the
  // smallest here.
  const struct {
    int rows, window;
    std::string sent;
  } cases[] = {
      {24, 23, "\r\n\r\n"},
      {20, 23, "\r\n\r\n"},
      {25, 24, "\r\n\r\n"},
      {50, 49, "\r\n\r\n"},
      {300, platform::kMaxTextRows, "\r\n\x1b[300;1H\r\n\x1b[" + std::to_string(platform::kMaxTextRows + 1) + ";1H"},
  };
  for (const auto& c : cases) {
    SetCallerScreen(os.visit, c.rows, 80);
    os.visit.console.CursorRow = static_cast<std::int16_t>(c.window - 1);
    NewLines(os.visit, 2);
    EXPECT_EQ(os.visit.console.CursorRow, c.window) << c.rows;
    EXPECT_EQ(os.kit.TakeSent(), "\r\n" + c.sent) << c.rows;
    EXPECT_EQ(TextWindowRows(os.visit), c.window) << c.rows;
  }
}

// The sysop's copy of the caller's screen grows with a taller caller's window: text rows kept,
// the status rows under the new window; a write on row 30 lands there on both screens; back on
// 24 rows the PC's 25 again.
TEST_F(OutputTest, TheLocalScreenFollowsTheTextWindow) {
  os.visit.caller.UserName = "Morgan Reyes";
  ColourWrite(os.visit, "kept", {.foreground = 7, .row = 5, .column = 1});
  SetCallerScreen(os.visit, 50, 80);
  // 49 text rows plus the two status rows, which are therefore rows 50 and 51.
  ASSERT_EQ(os.console.Screen().Rows(), 51);
  EXPECT_EQ(os.console.TextRows(), 49);
  const auto row_text = [&](int row) {
    const platform::TextScreen& screen = os.console.Screen();
    std::string text;
    // The low byte of a cell is its character; rows and columns count from 1.
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(screen.CellAt(row, col) & 0xFF);
    return text;
  };
  EXPECT_EQ(row_text(5).substr(0, 4), "kept");
  EXPECT_NE(row_text(50).find("Morgan Reyes"), std::string::npos);
  EXPECT_NE(row_text(51).find("HOME=Help"), std::string::npos);
  // Drops the bytes sent so far, so that the next check starts at the positioning for row 30.
  os.kit.TakeSent();
  ColourWrite(os.visit, "row 30", {.foreground = 7, .row = 30, .column = 1});
  EXPECT_EQ(os.kit.TakeSent().substr(0, 7), "\x1b[30;1f");
  EXPECT_EQ(row_text(30).substr(0, 6), "row 30");
  SetCallerScreen(os.visit, 24, 80);
  EXPECT_EQ(os.console.Screen().Rows(), 25);
  EXPECT_EQ(os.visit.console.CursorRow, 23);  // held to the window it is in now
}

TEST_F(OutputTest, ClearScreenSendsColourAndEraseOrAFormFeed) {
  ClearScreen(os.visit, 0);
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;37;40m" + E + "[2J" + E + "[H");
  ClearScreen(os.visit, 9);
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;37;44m" + E + "[2J" + E + "[H");
  ClearScreen(os.visit, 40);
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;37;40m" + E + "[2J" + E + "[H");
  os.visit.caller.AnsiMode = false;
  ClearScreen(os.visit, 0);
  EXPECT_EQ(os.kit.TakeSent(), "\f");
}

TEST_F(OutputTest, LocalRunSendsNothingToTheLine) {
  os.visit.caller.LocalMode = true;
  ClearScreen(os.visit, 0);
  NewLines(os.visit, 3);
  ColourWrite(os.visit, "Hello", {.foreground = 12, .beep = true, .row = 5, .column = 5, .new_line = true});
  EXPECT_EQ(os.kit.TakeSent(), "");
  EXPECT_NE(os.console.Screen().DumpText().find("Hello"), std::string::npos);
}

TEST_F(OutputTest, LocalDisplayOffWritesNothingLocally) {
  os.visit.caller.LocalDisplay = false;
  ColourWrite(os.visit, "Hidden", {.foreground = 12, .row = 5, .column = 5, .new_line = true});
  ClearScreen(os.visit, 0);
  // One newline for each of the 25 rows and nothing else: the screen is blank.
  EXPECT_EQ(os.console.Screen().DumpText(), std::string(25, '\n'));
}

TEST_F(OutputTest, ContinuePromptWithMarkersByteForByte) {
  // Centring counts only the 27 characters that show, not the markers: (80 - 27) / 2 gives column
  // 26, and the cursor ends at 26 + 27 = 53.
  ColourWrite(os.visit, " Press (%}ENTER}) to Continue ",
              {.foreground = 12, .row = 23, .column = 1, .centre = true, .markers = true});
  EXPECT_EQ(os.kit.TakeSent(), E + "[23;26f" + E + "[1;31;40m Press (" + E + "[0;37;40m" + E + "[1;37;40m" + E +
                                   "[5;37;40mENTER" + E + "[0;37;40m" + E + "[1;31;40m) to Continue " + E + "[0;37;40m");
  EXPECT_EQ(os.visit.console.CursorCol, 53);

  // Without graphics the markers are still removed but set no colours; the positioning and the
  // final reset remain. Without ANSI, below, just the text is left.
  os.visit.caller.GraphicsCapable = false;
  ColourWrite(os.visit, " Press (%}ENTER}) to Continue ",
              {.foreground = 12, .row = 23, .column = 1, .centre = true, .markers = true});
  EXPECT_EQ(os.kit.TakeSent(), E + "[23;26f Press (ENTER) to Continue " + E + "[0;37;40m");

  os.visit.caller.AnsiMode = false;
  ColourWrite(os.visit, " Press (%}ENTER}) to Continue ",
              {.foreground = 12, .row = 23, .column = 1, .centre = true, .markers = true});
  EXPECT_EQ(os.kit.TakeSent(), " Press (ENTER) to Continue ");
}

TEST_F(OutputTest, PrefixesDimAndBlinkTheMarkedPart) {
  // `*` drops the marker's brightness and `%` adds blink, in either order. A bright blinking part
  // needs two sequences, since the blink one carries no brightness of its own; a dimmed one needs
  // just the blink sequence after the reset.
  struct Case { std::string text, segment_start; } cases[] = {
      {"a*@b@c", E + "[0;36;40mb"},
      {"a%*@b@c", E + "[5;36;40mb"},
      {"a*%@b@c", E + "[5;36;40mb"},
      {"a%@b@c", E + "[1;36;40m" + E + "[5;36;40mb"},
      {"a@b@c", E + "[1;36;40mb"},
  };
  for (const auto& c : cases) {
    ColourWrite(os.visit, c.text, {.foreground = 7, .row = 1, .column = 1, .markers = true});
    std::string sent = os.kit.TakeSent();
    EXPECT_EQ(sent, E + "[1;1f" + E + "[0;37;40ma" + E + "[0;37;40m" + c.segment_start + E + "[0;37;40m" + E + "[0;37;40mc" +
                        E + "[0;37;40m")
        << c.text;
  }
}

TEST_F(OutputTest, UnpairedMarkersAndMarkersOffPrintAsText) {
  ColourWrite(os.visit, "one @ here", {.foreground = 7, .row = 1, .column = 1, .markers = true});
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[0;37;40mone @ here" + E + "[0;37;40m");
  ColourWrite(os.visit, "@two@", {.foreground = 7, .row = 1, .column = 1});
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[0;37;40m@two@" + E + "[0;37;40m");
}

TEST_F(OutputTest, NestedPairsReturnToTheBaseColour) {
  // The inner pair does not restore the outer one's yellow: "ef" is back in the base colour
  // although the `{` pair is still open.
  ColourWrite(os.visit, "{ab@cd@ef{g", {.foreground = 7, .row = 1, .column = 1, .markers = true});
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[0;37;40m" + E + "[0;37;40m" + E + "[1;33;40mab" + E + "[0;37;40m" + E +
                                   "[1;36;40mcd" + E + "[0;37;40m" + E + "[0;37;40mef" + E + "[0;37;40m" + E + "[0;37;40mg" +
                                   E + "[0;37;40m");
}

TEST_F(OutputTest, BlinkAndBeep) {
  ColourWrite(os.visit, "File not found!", {.foreground = 12, .blink = true, .beep = true, .row = 1, .column = 1});
  // Bright red needs its own sequence before the blink one, while colour 4 below needs only the
  // blink. The bell goes last, after the reset, and is not drawn as a character on the local
  // screen.
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[1;31;40m" + E + "[5;31;40mFile not found!" + E + "[0;37;40m\a");
  ColourWrite(os.visit, "x", {.foreground = 4, .blink = true, .row = 1, .column = 1});
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[5;31;40mx" + E + "[0;37;40m");
  EXPECT_EQ(os.console.Screen().DumpText().find('\a'), std::string::npos);
}

TEST_F(OutputTest, CentringClampingAndCase) {
  ColourWrite(os.visit, "ANSI is required.", {.foreground = 9, .beep = true, .row = 10, .column = 40, .centre = true});
  EXPECT_EQ(os.kit.TakeSent().substr(0, 8), E + "[10;31f");
  // (80 - 79) / 2 is 0, which is held to column 1. At 81 characters the text cannot be centred, so
  // the column asked for, 40, is used and the cursor stops at 80.
  ColourWrite(os.visit, std::string(79, 'x'), {.foreground = 9, .row = 1, .column = 40, .centre = true});
  EXPECT_EQ(os.kit.TakeSent().substr(0, 6), E + "[1;1f");
  ColourWrite(os.visit, std::string(81, 'x'), {.foreground = 9, .row = 1, .column = 40, .centre = true});
  EXPECT_EQ(os.kit.TakeSent().substr(0, 7), E + "[1;40f");
  EXPECT_EQ(os.visit.console.CursorCol, 80);
  // Row 30 is held to the window's 23 and column -5 to 1. A letter_case of 1 gives capitals, -1
  // small letters.
  ColourWrite(os.visit, "MiXed", {.foreground = 9, .row = 30, .column = -5, .letter_case = 1});
  EXPECT_EQ(os.kit.TakeSent(), E + "[23;1f" + E + "[1;34;40mMIXED" + E + "[0;37;40m");
  ColourWrite(os.visit, "MiXed", {.foreground = 9, .row = 1, .column = 1, .letter_case = -1});
  EXPECT_EQ(os.kit.TakeSent(), E + "[1;1f" + E + "[1;34;40mmixed" + E + "[0;37;40m");
}

TEST_F(OutputTest, ClearToEolOutsideTheTextAreaDoesNothing) {
  ClearToEol(os.visit, 24, 1, 0);
  ClearToEol(os.visit, 5, 81, 0);
  EXPECT_EQ(os.kit.TakeSent(), "");
  ClearToEol(os.visit, 23, 1, 0);
  // The placing is sent before and after the erase, because the cursor must end where the clearing
  // began. ESC[0K erases from the cursor to the end of the line.
  const std::string place = E + "[23;1f" + E + "[0;30;40m" + E + "[0;37;40m";
  EXPECT_EQ(os.kit.TakeSent(), place + E + "[1;37;40m" + E + "[0K" + place);
  EXPECT_EQ(os.visit.console.CursorRow, 23);
}

}  // namespace
