// Finding the caller's encoding after the ANSI question, and the UTF-8 caller's line both ways.
#include <gtest/gtest.h>

#include "framework/console/prompted_input.h"
#include "framework/lifecycle/encoding_detect.h"
#include "framework/core/session_record.h"
#include "framework/lifecycle/terminal_detect.h"
#include "framework/output/colour_write.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct EncodingTest : ::testing::Test {
  TestPlatform os;
  std::int32_t t0 = 0;
  void SetUp() override {
    os.visit.console.CrLf = "\r\n";
    os.visit.caller.LocalMode = false;
    os.visit.caller.GraphicsCapable = true;
    os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
    std::int16_t word = 0;
    os.kit.OpenPort(1, word, {}, false);
    t0 = os.clock.Seconds();
  }
  // The terminal's answers: the first while the door waits 2 s, the probe's second after that.
  void Answers(const std::string& first, const std::string& second) {
    if (!first.empty()) os.kit.ReceiveAt(t0 + 1, first);
    if (!second.empty()) os.kit.ReceiveAt(t0 + 2, second);
  }
};

// What goes out after the first answer: the probe drawn black on black with its question, then
// the screen-size question, in one round trip.
std::string Probe(const std::string& to_start = "") {
  return to_start + "\x1b[0;30;40m\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n";
}
const std::string kDoorColours = "\x1b[1;37;40m";

TEST_F(EncodingTest, TheProbesColumnDecides) {
  struct Case { const char* name; std::string first, second; bool utf8; std::string erase; int rows, cols; } cases[] = {
      {"moved one", "\x1b[20;10R", "\x1b[20;11R\x1b[25;80R", true, "\x1b[20;10H \x1b[20;10H", 25, 80},
      {"moved two", "\x1b[20;10R", "\x1b[20;12R\x1b[50;132R", false, "\x1b[20;10H  \x1b[20;10H", 50, 132},
      {"scrolled", "\x1b[25;10R", "\x1b[24;11R\x1b[24;80R", true, "\x1b[24;10H \x1b[24;10H", 24, 80},
      {"no second answer", "\x1b[20;10R", "", false, "\x1b[20;10H  \x1b[20;10H", 24, 80},
      {"no size answer", "\x1b[20;10R", "\x1b[20;11R", true, "\x1b[20;10H \x1b[20;10H", 24, 80},
      {"nonsense", "\x1b[20;10R", "\x1b[20;40R\x1b[20;40R", false, "\x1b[20;10H  \x1b[20;10H", 20, 40},
  };
  int minute = 0;
  for (const auto& c : cases) {
    os.clock.Set(15, minute++, 0);  // each case from a whole second
    t0 = os.clock.Seconds();
    os.FreshVisit();
    os.visit.caller.LocalMode = false;
    Answers(c.first, c.second);
    DetectTerminal(os.visit);
    EXPECT_TRUE(os.visit.caller.AnsiMode) << c.name;
    EXPECT_EQ(os.visit.console.Utf8Caller, c.utf8) << c.name;
    EXPECT_EQ(os.visit.console.CallerRows, c.rows) << c.name;
    EXPECT_EQ(os.visit.console.CallerCols, c.cols) << c.name;
    std::string sent = os.kit.TakeSent();
    EXPECT_EQ(sent, "\x1b[6n" + Probe() + c.erase + kDoorColours) << c.name;
    if (c.second.find("R\x1b") != std::string::npos) {
      // Every answer ends its wait as soon as it is whole: the second came at t0 + 2.
      EXPECT_EQ(os.clock.MillisecondsOfDay() - t0 * 1000LL, 2000) << c.name;
    } else {
      // A terminal that answered once is given one second more, not another detection round.
      EXPECT_LE(os.clock.Seconds() - t0, 3) << c.name;
    }
  }
}

TEST_F(EncodingTest, NearTheRightEdgeTheProbeIsDrawnAtTheRowsStart) {
  // At column 79 or 80 a CP437 terminal's two cells would end at the edge, where the cursor
  // stops: that would read as one cell.
  for (int col : {79, 80}) {
    os.clock.Set(16, col, 0);
    t0 = os.clock.Seconds();
    os.FreshVisit();
    os.visit.caller.LocalMode = false;
    Answers("\x1b[20;" + std::to_string(col) + "R", "\x1b[20;3R\x1b[24;80R");  // CP437: two cells
    DetectTerminal(os.visit);
    EXPECT_FALSE(os.visit.console.Utf8Caller) << col;
    EXPECT_EQ(os.kit.TakeSent(), "\x1b[6n" + Probe("\r") + "\x1b[20;1H  \x1b[20;1H" + kDoorColours) << col;
  }
  os.clock.Set(17, 0, 0);
  t0 = os.clock.Seconds();
  Answers("\x1b[20;80R", "\x1b[20;2R");
  os.FreshVisit();
  os.visit.caller.LocalMode = false;
  DetectTerminal(os.visit);
  EXPECT_TRUE(os.visit.console.Utf8Caller) << os.kit.TakeSent();
}

TEST_F(EncodingTest, NoProbeWhenForcedLocalOrWithoutAnsi) {
  os.visit.setup.EncodingForced = true;
  os.visit.console.Utf8Caller = true;
  Answers("\x1b[20;10R", "\x1b[30;100R");
  DetectTerminal(os.visit);
  // Only the size is asked for, and the cursor goes back where it was.
  EXPECT_EQ(os.kit.TakeSent(), "\x1b[6n\x1b[999;999H\x1b[6n\x1b[20;10H" + kDoorColours);
  EXPECT_TRUE(os.visit.console.Utf8Caller);
  EXPECT_EQ(os.visit.console.CallerRows, 30);
  EXPECT_EQ(os.visit.console.CallerCols, 100);

  os.FreshVisit();
  os.visit.caller.LocalMode = false;
  DetectTerminal(os.visit);  // nothing answers at all: no ANSI, and so no probe
  EXPECT_EQ(os.kit.TakeSent(), "\x1b[6n\x1b[6n");
  EXPECT_FALSE(os.visit.console.Utf8Caller);

  os.visit.caller.LocalMode = true;
  DetectTerminal(os.visit);
  EXPECT_EQ(os.kit.TakeSent(), "");
}

TEST_F(EncodingTest, AUtf8CallersLineIsConvertedBothWays) {
  os.visit.caller.AnsiMode = true;
  os.visit.console.Utf8Caller = true;
  ColourWrite(os.visit, "\u250C\u2500\u2510 caf\u00E9 \u2014", {.beep = true});
  EXPECT_NE(os.kit.TakeSent().find("\x1b[1;37;40m\u250C\u2500\u2510 caf\u00E9 \u2014"), std::string::npos);
  SendCp437ToCaller(os.visit, "\xDA\xC4\xBF\x1b[2J");  // a screen file's art
  EXPECT_EQ(os.kit.TakeSent(), "\u250C\u2500\u2510\x1b[2J");

  // "é" whose second byte arrives a second later: nothing, then one key.
  os.kit.Receive("\xC3");
  os.kit.ReceiveAt(os.clock.Seconds() + 1, "\xA9");
  EXPECT_EQ(ReadCallerKey(os.visit), "");
  os.clock.AdvanceSeconds(1);
  EXPECT_EQ(ReadCallerKey(os.visit), "\u00E9");
  EXPECT_EQ(ReadCallerKey(os.visit), "");

  // Typed in UTF-8, each character is one key and one column, echoed as it was typed.
  os.visit.caller.LocalDisplay = true;
  os.visit.caller.MinutesLeft = os.visit.caller.MinutesRemaining = 60;
  os.visit.clock.InactivityTimeout = 300;
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = static_cast<std::int16_t>(os.clock.Seconds() / 60);
  os.kit.Receive("\xC3\xA9t\xE2\x82\xAC\r");
  PromptedInput(os.visit, {.text = "Why?", .foreground = 13, .row = 3, .column = 23, .max_length = 40, .timeout_seconds = 240,
                           .echo_foreground = 13});
  EXPECT_EQ(os.visit.console.InputLine, "\u00E9t\u20AC");
  std::string echo = os.kit.TakeSent();
  EXPECT_NE(echo.find("t\x1b[0;37;40m\x1b[3;29f\x1b[1;35;40m\u20AC\x1b[0;37;40m\r\n"), std::string::npos) << echo;
}

TEST_F(EncodingTest, ACp437CallerGetsTheBytesAsTheyAre) {
  os.visit.caller.AnsiMode = true;
  SendCp437ToCaller(os.visit, "\xDA\xC4\xBF\x1b[2J");
  EXPECT_EQ(os.kit.TakeSent(), "\xDA\xC4\xBF\x1b[2J");
  SendToCaller(os.visit, "\u250C\u2500\u2510 caf\u00E9 \u2014");
  EXPECT_EQ(os.kit.TakeSent(), "\xDA\xC4\xBF caf\x82 -");
  // Each byte is a character: "é" in UTF-8 is two, as a CP437 terminal shows them.
  os.kit.Receive("\xC3\xA9");
  EXPECT_EQ(ReadCallerKey(os.visit), "\u251C");
  EXPECT_EQ(ReadCallerKey(os.visit), "\u2310");
}

}  // namespace
