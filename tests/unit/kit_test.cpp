// The door author's kit with the fake platform: answers and how they end, hot keys and menus,
// the pager's pauses, text encodings, settings files, the data file's lock and the status line.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "framework/api/text_encoding.h"
#include "framework/api/visit.h"
#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/output/status_line.h"
#include "unit/test_platform.h"
#include "tessera/data_file.h"
#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/menu.h"
#include "tessera/pager.h"
#include "tessera/print.h"
#include "tessera/settings.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

TEST_F(KitTest, ATimeOutAndATypedMinusOneAreToldApartAndBothEndTheLine) {
  os.kit.Receive("-1\r");
  tessera::Answer typed = tessera::Ask(door, {.prompt = "? ", .max_length = 5, .return_when_full = false});
  EXPECT_EQ(typed.text, "-1");
  EXPECT_EQ(typed.ending, tessera::Ending::Enter);
  EXPECT_TRUE(typed.Given());
  os.kit.TakeSent();

  tessera::Answer silent = tessera::Ask(door, {.prompt = "? ", .max_length = 5, .timeout_seconds = 30});
  EXPECT_EQ(silent.text, "");
  EXPECT_EQ(silent.ending, tessera::Ending::TimedOut);
  EXPECT_FALSE(silent.Given());
  EXPECT_NE(os.kit.TakeSent().find("\r\n"), std::string::npos);

  os.kit.Receive("ab");
  EXPECT_EQ(tessera::Ask(door, {.max_length = 2}).ending, tessera::Ending::Full);
}

TEST_F(KitTest, AQuestionWithoutItsOwnLimitLeavesTheDoorsInactivityLimitToSendTheCallerBack) {
  EXPECT_THROW(tessera::Ask(door, {.prompt = "? "}), DoorExit);
  // Not at the old 240 seconds of a question: the door's 300 (and its farewell after).
  EXPECT_GE(os.clock.slept_ms, 300 * 1000);
  EXPECT_LT(os.clock.slept_ms, 320 * 1000);
  EXPECT_NE(os.kit.TakeSent().find("Keyboard timeout"), std::string::npos);
}

TEST_F(KitTest, AQuestionsOwnLimitLongerThanTheDoorsHoldsForThatQuestionOnly) {
  tessera::Answer answer = tessera::Ask(door, {.timeout_seconds = 400});
  EXPECT_EQ(answer.ending, tessera::Ending::TimedOut);
  EXPECT_GE(os.clock.slept_ms, 400 * 1000);
  EXPECT_EQ(os.visit.clock.InactivityTimeout, 300);
}

TEST_F(KitTest, AHotKeyIgnoresKeysOutsideItsSetAndYesNoTakesEnterAsTheDefault) {
  os.kit.Receive("xqy");
  EXPECT_EQ(tessera::HotKey(door, "YN", {.prompt = "Sure? "}), 'Y');
  const std::string sent = os.kit.TakeSent();
  EXPECT_EQ(sent.find('x'), std::string::npos);
  EXPECT_EQ(sent.find("\r\n"), sent.rfind("\r\n"));  // one line break, after the key taken
  os.kit.Receive("\r");
  EXPECT_FALSE(tessera::YesNo(door, "Vote again", false));
  os.kit.Receive("\r");
  EXPECT_TRUE(tessera::YesNo(door, "Vote again", true));
  EXPECT_NE(os.kit.TakeSent().find("Vote again (Y/n)? "), std::string::npos);
  EXPECT_EQ(tessera::HotKey(door, "YN", {.timeout_seconds = 5}), '\0');
}

TEST_F(KitTest, AMenuShowsItsItemsAndGivesTheKeyAsWritten) {
  os.kit.Receive("zc");
  const char key = tessera::ShowMenu(door, {.title = "Main", .items = {{'V', "Vote"}, {'C', "Comment"}}});
  EXPECT_EQ(key, 'C');
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("[V] "), std::string::npos);
  EXPECT_NE(sent.find("Comment"), std::string::npos);
  EXPECT_NE(sent.find("Your choice: "), std::string::npos);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(KitTest, ThePagerPausesAtTheCallersRealHeight) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 120; ++i) lines.push_back("line " + std::to_string(i));
  for (int rows : {24, 50}) {
    os.visit.console.CallerRows = static_cast<std::int16_t>(rows);
    os.visit.console.CursorRow = 1;  // a cleared screen
    os.kit.Receive("\r");  // the next page, then N
    os.kit.Receive("n");
    EXPECT_FALSE(tessera::Page(door, lines));
    const std::string sent = os.kit.TakeSent();
    EXPECT_EQ(Count(sent, "More (Y/n/=)? "), 2) << rows;
    const std::string last = "line " + std::to_string(2 * (rows - 1));
    EXPECT_NE(sent.find(last + "\x1b"), std::string::npos) << rows;
    EXPECT_EQ(sent.find("line " + std::to_string(2 * (rows - 1) + 1) + "\x1b"), std::string::npos) << rows;
  }
  os.visit.console.CursorRow = 1;
  os.kit.Receive("=");
  EXPECT_TRUE(tessera::Page(door, lines));
  EXPECT_EQ(Count(os.kit.TakeSent(), "More (Y/n/=)? "), 1);
}

TEST(TextEncoding, Utf8BecomesCp437AndBack) {
  const struct {
    std::string utf8, cp437;
  } table[] = {
      {"plain", "plain"},
      {"Caf\u00e9", "Caf\x82"},
      {"\u2554\u2550\u2557", "\xC9\xCD\xBB"},  // box lines
      {"\u263a", "?"},                         // a glyph CP437 shows only for a control byte
      {"\u20ac", "?"},                         // no CP437 form
      {"\U0001F600", "?"},                     // four bytes, one character
      {"caf\x82", "caf\x82"},                  // already CP437: passed as it is
      {"\xC3", "\xC3"},                        // a truncated sequence
      {"\xE0\x80\xAF", "\xE0\x80\xAF"},        // overlong
  };
  for (const auto& row : table) EXPECT_EQ(tessera::detail::ToCp437(row.utf8), row.cp437) << row.utf8;
  EXPECT_EQ(tessera::detail::FromCp437("Caf\x82 \xC9"), "Caf\u00e9 \u2554");
}

TEST(Format, PlaceholdersBracesAndSpecifications) {
  EXPECT_EQ(tessera::Format("{} has {} minutes {{left}}", "Dave", 42), "Dave has 42 minutes {left}");
  // Columns line up: widths, alignment and precision are std::format's.
  EXPECT_EQ(tessera::Format("[{:<8}|{:>5}|{:^7}|{:.1f}]", "Dave", 42, "mid", 2.25), "[Dave    |   42|  mid  |2.2]");
  EXPECT_EQ(tessera::Format("{:03}", 7), "007");
}

TEST(SettingsReader, ReadsKeysCommentsQuotesAndTypedValues) {
  const tessera::Settings settings = tessera::Settings::Parse(
      "# the booth\n; also a comment\n\nTitle = \"  Voting Booth \"\nmax votes= 3\r\nshow_bars = yes\n", "booth.cfg");
  EXPECT_EQ(settings.Text("title"), "  Voting Booth ");
  EXPECT_EQ(settings.Number("MAX VOTES", 1), 3);
  EXPECT_TRUE(settings.Flag("show_bars", false));
  EXPECT_EQ(settings.Number("missing", 7), 7);
  EXPECT_EQ(settings.Text("missing", "x"), "x");
  EXPECT_FALSE(settings.Has("missing"));
}

TEST(SettingsReader, ErrorsNameTheFileLineAndKey) {
  const struct {
    std::string text, key, error;
  } table[] = {
      {"a = 1\nno equals here\n", "", "booth.cfg:2: no equals here: no \"=\""},
      {"a = 1\nA = 2\n", "", "booth.cfg:2: a: given again (first on line 1)"},
      {"= 2\n", "", "booth.cfg:1: a line with no key"},
      {"\nlimit = ten\n", "limit", "booth.cfg:2: limit: \"ten\" is not a whole number"},
      {"limit = 99999999999999999999\n", "limit", "booth.cfg:1: limit: \"99999999999999999999\" is out of range"},
      {"bars = maybe\n", "bars", "booth.cfg:1: bars: \"maybe\" is not yes or no"},
  };
  for (const auto& row : table) {
    try {
      const tessera::Settings settings = tessera::Settings::Parse(row.text, "booth.cfg");
      if (row.key == "bars") settings.Flag(row.key, false);
      else settings.Number(row.key, 0);
      ADD_FAILURE() << row.text;
    } catch (const tessera::SettingsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(row.error, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(tessera::Settings::Load("/nonexistent/booth.cfg"), tessera::SettingsError);
}

TEST_F(KitTest, TheDataFileIsReplacedWholeBesideTheConfiguration) {
  TempDir dir;
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  EXPECT_TRUE(tessera::ReadDataLines(door, "VOTES.DAT").empty());
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("yes"); });
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("no"); });
  EXPECT_EQ(dir.Read("VOTES.DAT"), "yes\nno\n");
  EXPECT_EQ(tessera::DataFilePath(door, "VOTES.DAT"), dir.File("VOTES.DAT"));
  EXPECT_THROW(tessera::DataFilePath(door, "../x"), std::invalid_argument);
}

TEST_F(KitTest, WaitingForAnotherNodesLockTheGuardStillEndsAVisitWhoseCarrierWent) {
  TempDir dir;
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  const int other = ::open(dir.File("VOTES.DAT.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  os.kit.carrier_lost_at = os.clock.Seconds() + 5;
  bool changed = false;
  EXPECT_THROW(tessera::UpdateDataLines(door, "VOTES.DAT", [&](std::vector<std::string>&) { changed = true; }),
               DoorExit);
  EXPECT_FALSE(changed);
  EXPECT_GE(os.clock.slept_ms, 5000);
  ::close(other);
}

TEST_F(KitTest, TheStatusLineCutsALongCallerNameABlankBeforeTheDoorsName) {
  os.visit.caller.LocalDisplay = true;
  os.visit.setup.ProgramName = "Last Callers & Voting Booth";
  os.visit.setup.ProgramVersion = "v1.0";
  os.visit.caller.BaudText = "38400";
  os.visit.caller.UserName = "Dave Watched From A Very Long Way Away";
  UpdateStatusLine(os.visit);
  std::string row;
  for (int col = 1; col <= 80; ++col) row += static_cast<char>(os.console.Screen().CellAt(24, col) & 0xFF);
  const auto name = row.find("Last Callers");
  ASSERT_NE(name, std::string::npos) << row;
  EXPECT_EQ(row[name - 1], ' ') << row;
  EXPECT_NE(row[name - 2], ' ') << row;  // the caller's name runs up to the blank
}

}  // namespace
