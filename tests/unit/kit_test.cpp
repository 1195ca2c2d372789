// The door author's kit with the fake platform: answers and how they end, hot keys and menus,
// the pager's pauses, text encodings, settings files, the data file's lock and the status line.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/api/visit.h"
#include "framework/core/door_exit.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/core/session_record.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "framework/output/status_line.h"
#include "unit/test_platform.h"
#include "tessera/activity_log.h"
#include "tessera/box.h"
#include "tessera/caller.h"
#include "tessera/data_file.h"
#include "tessera/output.h"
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

// Matches may overlap, since the search resumes one character after the last hit and not past it:
// "aa" counts 2 in "aaa". The strings counted below cannot overlap themselves, so for them this is
// the plain number of times they appear.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// "-1" is a legal answer, so silence cannot be told by the text. The ending carries that
// difference, and Given() follows the ending.
TEST_F(KitTest, ATimeOutAndATypedMinusOneAreToldApartAndBothEndTheLine) {
  os.kit.Receive("-1\r");
  tessera::Answer typed = tessera::Ask(door, {.prompt = "? ", .max_length = 5, .return_when_full = false});
  EXPECT_EQ(typed.text, "-1");
  EXPECT_EQ(typed.ending, tessera::Ending::Enter);
  EXPECT_TRUE(typed.Given());
  // Empties what was sent so far, so the line break looked for after the time-out can only be the
  // silent question's own.
  os.kit.TakeSent();

  tessera::Answer silent = tessera::Ask(door, {.prompt = "? ", .max_length = 5, .timeout_seconds = 30});
  EXPECT_EQ(silent.text, "");
  EXPECT_EQ(silent.ending, tessera::Ending::TimedOut);
  EXPECT_FALSE(silent.Given());
  EXPECT_NE(os.kit.TakeSent().find("\r\n"), std::string::npos);

  // Two letters fill max_length and no Enter follows, so this question ends as Full with
  // return_when_full left at its default.
  os.kit.Receive("ab");
  EXPECT_EQ(tessera::Ask(door, {.max_length = 2}).ending, tessera::Ending::Full);
}

TEST_F(KitTest, AQuestionWithoutItsOwnLimitLeavesTheDoorsInactivityLimitToSendTheCallerBack) {
  // Nothing is typed, and no timeout_seconds is given, so no Answer can come back. The door's own
  // limit ends the whole visit, which reaches the caller of Ask as a DoorExit.
  EXPECT_THROW(tessera::Ask(door, {.prompt = "? "}), DoorExit);
  // Not at the old 240 seconds of a question: the door's 300 (and its farewell after).
  EXPECT_GE(os.clock.slept_ms, 300 * 1000);
  // The 20 seconds above the limit leave room for the farewell's own sleeping, while a second full
  // wait of 300 would still fail.
  EXPECT_LT(os.clock.slept_ms, 320 * 1000);
  EXPECT_NE(os.kit.TakeSent().find("Keyboard timeout"), std::string::npos);
}

TEST_F(KitTest, AQuestionsOwnLimitLongerThanTheDoorsHoldsForThatQuestionOnly) {
  // 400 is above the door's 300 on purpose: were the door's limit still watching during this
  // question, DoorExit would be thrown before the answer could time out.
  tessera::Answer answer = tessera::Ask(door, {.timeout_seconds = 400});
  EXPECT_EQ(answer.ending, tessera::Ending::TimedOut);
  EXPECT_GE(os.clock.slept_ms, 400 * 1000);
  // The longer limit must not outlive its question, or the next one without a limit would wait 400
  // seconds too.
  EXPECT_EQ(os.visit.clock.InactivityTimeout, 300);
}

TEST_F(KitTest, AHotKeyIgnoresKeysOutsideItsSetAndYesNoTakesEnterAsTheDefault) {
  os.kit.Receive("xqy");
  // x and q are passed over, then the small y matches and comes back as the set writes it, 'Y'.
  EXPECT_EQ(tessera::HotKey(door, "YN", {.prompt = "Sure? "}), 'Y');
  const std::string sent = os.kit.TakeSent();
  // The prompt holds no x, so an x here could only be the echo of a refused key.
  EXPECT_EQ(sent.find('x'), std::string::npos);
  EXPECT_EQ(sent.find("\r\n"), sent.rfind("\r\n"));  // one line break, after the key taken
  os.kit.Receive("\r");
  // The same Enter gives false here and true below: the answer is the third argument, not anything
  // in the key.
  EXPECT_FALSE(tessera::YesNo(door, "Vote again", false));
  os.kit.Receive("\r");
  EXPECT_TRUE(tessera::YesNo(door, "Vote again", true));
  EXPECT_NE(os.kit.TakeSent().find("Vote again (Y/n)? "), std::string::npos);
  // '\0' is the time-out's value, which no key of the set can be mistaken for.
  EXPECT_EQ(tessera::HotKey(door, "YN", {.timeout_seconds = 5}), '\0');
}

TEST_F(KitTest, AMenuShowsItsItemsAndGivesTheKeyAsWritten) {
  // z belongs to no item and is passed over. The small c picks the item written with 'C', and the
  // capital comes back, so a door can compare the result with the keys it put in its menu.
  os.kit.Receive("zc");
  const char key = tessera::ShowMenu(door, {.title = "Main", .items = {{'V', "Vote"}, {'C', "Comment"}}});
  EXPECT_EQ(key, 'C');
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("[V] "), std::string::npos);
  EXPECT_NE(sent.find("Comment"), std::string::npos);
  EXPECT_NE(sent.find("Your choice: "), std::string::npos);
}

TEST_F(KitTest, AMenusOwnTimeOutIsTheKeyWaitsNotTheDoors) {
  // 5 seconds, far inside the door's 300: the menu gives up alone, the visit goes on.
  EXPECT_EQ(tessera::ShowMenu(door, {.items = {{'V', "Vote"}}, .timeout_seconds = 5}), '\0');
  EXPECT_GE(os.clock.slept_ms, 5 * 1000);
  // The upper bound only has to lie well below 300, to show that it was the menu's limit that ran
  // out.
  EXPECT_LT(os.clock.slept_ms, 60 * 1000);
  EXPECT_EQ(os.kit.TakeSent().find("Keyboard timeout"), std::string::npos);
}

TEST_F(KitTest, PrintWritesNoLineBreakOfItsOwn) {
  tessera::Print(door, "{} of {}", 1, 2);
  tessera::Print(door, tessera::Colour::Yellow, "[{}]", "x");
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("1 of 2"), std::string::npos) << sent;
  EXPECT_NE(sent.find("[x]"), std::string::npos) << sent;
  EXPECT_EQ(sent.find_first_of("\r\n"), std::string::npos) << sent;
  // The kit's own idea of the cursor's row must agree with what was sent: still on the first row
  // after both calls.
  EXPECT_EQ(os.visit.console.CursorRow, 1);
}

// Every node appends its lines: many visits logging at once each find all of theirs there, whole.
TEST_F(KitTest, ActivityLinesOfNodesLoggingAtOnceAreAllKept) {
  TempDir dir;
  // The log is opened by its bare name in the current directory, and the forked children inherit
  // that directory, so all of them write to the same file.
  InDirectory in_dir(dir);
  os.visit.caller.UserName = "Dave";
  constexpr int kNodes = 4, kLines = 200;
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    // Each child is a real process with its own copy of the door and the fake platform, so the log
    // file is all they share, as between real nodes.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must leave by _exit inside this block. Falling through would run the rest of the
    // test a second time, and a plain exit would run the test program's exit handlers in the child
    // too.
    if (pid == 0) {
      os.visit.caller.NodeNumber = static_cast<std::int16_t>(node);
      for (int i = 0; i < kLines; ++i) tessera::LogActivity(door, "line " + std::to_string(i));
      ::_exit(0);
    }
    nodes.push_back(pid);
  }
  // Every child is waited for before the log is read, or the counts below would be taken while
  // lines are still being written. A status of 0 means a normal exit with code 0; a crash or a
  // signal gives another value.
  for (const pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
  }
  const std::string log = dir.Read("ACTIVITY.LOG");
  // The inner step is kLines - 1, so i takes 0 and 199 only: the first and the last line of each
  // node.
  for (int node = 1; node <= kNodes; ++node)
    for (int i = 0; i < kLines; i += kLines - 1)
      EXPECT_NE(log.find("\t" + std::to_string(node) + "\tDave\tline " + std::to_string(i) + "\n"), std::string::npos)
          << node << " " << i;
  // 4 nodes with 200 lines make 800. As many line breaks as line bodies means that none was lost
  // and none was broken up by another node's.
  EXPECT_EQ(Count(log, "\n"), kNodes * kLines);
  EXPECT_EQ(Count(log, "\tDave\tline "), kNodes * kLines);
}

TEST_F(KitTest, ThePagerPausesAtTheCallersRealHeight) {
  // 120 lines are more than two pages at the taller height (2 x 48 = 96), so at both heights there
  // is still text left when N stops the pager.
  std::vector<std::string> lines;
  for (int i = 1; i <= 120; ++i) lines.push_back("line " + std::to_string(i));
  for (int rows : {24, 50}) {
    detail::SetCallerScreen(os.visit, rows, 80);
    os.visit.console.CursorRow = 1;  // a cleared screen
    os.kit.Receive("\r");  // the next page, then N
    os.kit.Receive("n");
    EXPECT_FALSE(tessera::Page(door, lines));
    const std::string sent = os.kit.TakeSent();
    EXPECT_EQ(Count(sent, "More (Y/n/=)? "), 2) << rows;
    // A page is the window (the height less one) less the prompt's row.
    const std::string last = "line " + std::to_string(2 * (rows - 2));
    // The escape that follows a line closes its number, so a longer number starting with the same
    // digits cannot match.
    EXPECT_NE(sent.find(last + "\x1b"), std::string::npos) << rows;
    EXPECT_EQ(sent.find("line " + std::to_string(2 * (rows - 2) + 1) + "\x1b"), std::string::npos) << rows;
  }
  os.visit.console.CursorRow = 1;
  os.kit.Receive("=");
  EXPECT_TRUE(tessera::Page(door, lines));
  EXPECT_EQ(Count(os.kit.TakeSent(), "More (Y/n/=)? "), 1);
}

TEST_F(KitTest, WrittenTextReachesEachCallerInItsOwnEncoding) {
  os.visit.caller.LocalDisplay = true;
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    os.visit.console.Utf8Caller = utf8;
    tessera::Write(door, "Caf\u00E9 \u2014 \u201Cok\u201D\u2026 \u65E5", {.row = 5, .column = 1, .new_line = false});
    const std::string sent = os.kit.TakeSent();
    EXPECT_NE(sent.find(utf8 ? "Caf\u00E9 \u2014 \u201Cok\u201D\u2026 \u65E5" : "Caf\x82 - \"ok\"... ?"), std::string::npos) << sent;
    // The cursor moves by the cells the text takes on the caller's screen, never by bytes: on a
    // UTF-8 terminal one a character, two for the wide 日; the "..." of a CP437 caller takes three.
    EXPECT_EQ(os.visit.console.CursorCol, 1 + (utf8 ? 15 : 16));
    // The sysop's console draws CP437: the same near forms as a CP437 caller gets.
    EXPECT_EQ(Row(os, 5).substr(0, 17), "Caf\x82 - \"ok\"... ? ");
  }
}

TEST_F(KitTest, AnswersTakeEveryCharacterOfTheCallersEncodingAndEditByCharacters) {
  // Answers come back in UTF-8 even when CP437 bytes were typed. For "Backspace inside the row"
  // the cursor moves left onto z and the letter before it goes, both its bytes at once, leaving
  // "az". In the row of broken bytes, \xC3 opens a letter that "e" cannot complete, so only the
  // "e" stays. Some literals are split in two because a hex escape would otherwise swallow a
  // following letter such as b or e.
  const struct {
    const char* name;
    bool utf8;
    std::string typed, answer;
    // The default lets every row but the last leave this out.
    bool ascii_only = false;
  } table[] = {
      {"UTF-8 letters", true, "x\xC3\xA9\xE2\x80\x94y\r", "x\u00E9\u2014y"},
      {"CP437 letters", false, "\x82\x9A\r", "\u00E9\u00DC"},
      {"Backspace takes the whole letter", true, "a\xC3\xA9\x7F\r", "a"},
      {"Backspace inside the row", true, "a\xC3\xA9z\x1b[D\x7F\r", "az"},
      {"Left over a letter, then typing", true, "a\xE2\x80\x94\x1b[Db\r", "ab\u2014"},
      {"Delete takes the letter under the cursor", true, "ab\xC3\xA9\x1b[D\x1b[3~\r", "ab"},
      {"Right at the end stays there", false, "a\x82\x1b[C\x1b[Cz\r", "a\u00E9z"},
      {"Ctrl-W takes a word of letters", true, "ab c\xC3\xA9\xC3\xA9\x17z\r", "ab z"},
      {"bytes that are no character are dropped", true, "\xFF\xF2\xC3" "e\x80\r", "e"},
      {"a C1 control is no character typed", true, "a\xC2\x9B" "b\r", "ab"},
      {"an ASCII-only question drops letters beyond it", true, "\xC3\xA9\xE2\x80\x94" "E\r", "E", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    os.visit.console.Utf8Caller = row.utf8;
    os.kit.Receive(row.typed);
    // Every row ends with Enter and stays far below 20 characters, so neither the length nor a
    // return when full can end an answer early.
    const tessera::Answer answer =
        tessera::Ask(door, {.prompt = "? ", .max_length = 20, .return_when_full = false, .ascii_only = row.ascii_only});
    EXPECT_EQ(answer.text, row.answer);
    os.kit.TakeSent();
  }
}

TEST_F(KitTest, TheLongestAnswerCountsCharactersNotBytes) {
  os.visit.console.Utf8Caller = true;
  // Three characters in 2 + 3 + 2 = 7 bytes, with no Enter. A limit counted in bytes would be
  // reached inside the second letter.
  os.kit.Receive("\xC3\xA9\xE2\x80\x94\xC3\xBC");
  const tessera::Answer full = tessera::Ask(door, {.prompt = "? ", .max_length = 3});
  EXPECT_EQ(full.ending, tessera::Ending::Full);
  EXPECT_EQ(full.text, "\u00E9\u2014\u00FC");
  os.kit.TakeSent();
  // A full answer that waits for Enter rings for the fourth letter, not before.
  os.kit.Receive("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r");
  // Four letters were typed for three places: the fourth is refused with one bell, and Enter then
  // gives the three that were kept.
  const tessera::Answer held = tessera::Ask(door, {.prompt = "? ", .max_length = 3, .return_when_full = false});
  EXPECT_EQ(held.text, "\u00E9\u00E9\u00E9");
  EXPECT_EQ(Count(os.kit.TakeSent(), "\a"), 1);
}

TEST_F(KitTest, OneCallerHasOneNameWhateverEncodingTheHostWroteItIn) {
  os.visit.caller.LocalDisplay = true;
  os.visit.caller.BaudText = "38400";
  // Both spell the same name: \xC3\xAB is the UTF-8 form of the letter that CP437 has at \x89. The
  // kit gives the door UTF-8 either way, while the status row, drawn in CP437, shows \x89 either
  // way.
  for (const std::string written : {"Zo\xC3\xAB Quill", "Zo\x89 Quill"}) {
    SCOPED_TRACE(written);
    os.visit.caller.UserName = written;
    EXPECT_EQ(tessera::CallerName(door), "Zo\u00EB Quill");
    EXPECT_EQ(tessera::Caller(door).name, "Zo\u00EB Quill");
    UpdateStatusLine(os.visit);
    EXPECT_NE(Row(os, 24).find("Zo\x89 Quill"), std::string::npos) << Row(os, 24);
    EXPECT_EQ(os.visit.caller.UserName, written);  // the drop file is written back as it was read
  }
}

// Doubled braces stand for one literal brace. In the last column 2.25 is exact in binary, so one
// decimal is a tie and goes to the even digit: 2.2, not 2.3.
TEST(Format, PlaceholdersBracesAndSpecifications) {
  EXPECT_EQ(tessera::Format("{} has {} minutes {{left}}", "Dave", 42), "Dave has 42 minutes {left}");
  // Columns line up: widths, alignment and precision are std::format's.
  EXPECT_EQ(tessera::Format("[{:<8}|{:>5}|{:^7}|{:.1f}]", "Dave", 42, "mid", 2.25), "[Dave    |   42|  mid  |2.2]");
  EXPECT_EQ(tessera::Format("{:03}", 7), "007");
}

TEST(SettingsReader, ReadsKeysCommentsQuotesAndTypedValues) {
  // The text mixes what people write by hand: two comment signs, an empty line, blanks around "="
  // or on one side of it, one line ended by CR LF, and signed numbers. Keys are asked for below in
  // another case than they are written in.
  const tessera::Settings settings = tessera::Settings::Parse(
      "# the booth\n; also a comment\n\nTitle = \"  Voting Booth \"\nmax votes= 3\r\nshow_bars = yes\nlow = -5\nhigh = +5\n", "booth.cfg");
  // Quotes keep the blanks inside them, here two before and one after, while the blanks between
  // "=" and the opening quote are dropped.
  EXPECT_EQ(settings.Text("title"), "  Voting Booth ");
  // The carriage return must go with the line's end, or "3" would not read as a whole number.
  EXPECT_EQ(settings.Number("MAX VOTES", 1), 3);
  EXPECT_EQ(settings.Number("low", 0), -5);
  EXPECT_EQ(settings.Number("high", 0), 5);
  EXPECT_TRUE(settings.Flag("show_bars", false));
  // The second argument is given back for a missing key only. A key that is there with a bad value
  // is an error, as the next test shows.
  EXPECT_EQ(settings.Number("missing", 7), 7);
  EXPECT_EQ(settings.Text("missing", "x"), "x");
  EXPECT_FALSE(settings.Has("missing"));
  // A file saved with a byte-order mark keeps its first key.
  EXPECT_EQ(tessera::Settings::Parse("\xEF\xBB\xBFquestion = Q\n", "door.cfg").Text("question"), "Q");
}

TEST(SettingsReader, ErrorsNameTheFileLineAndKey) {
  const struct {
    std::string text, key, error;
  } table[] = {
      {"a = 1\nNo Equals here\n", "", "booth.cfg:2: No Equals here: no \"=\""},
      {"a = 1\nA = 2\n", "", "booth.cfg:2: A: given again (first on line 1)"},
      {"= 2\n", "", "booth.cfg:1: a line with no key"},
      {"\nLimit = ten\n", "limit", "booth.cfg:2: Limit: \"ten\" is not a whole number"},
      {"\xEF\xBB\xBF" "Bars = maybe\n", "bars", "booth.cfg:1: Bars: \"maybe\" is not yes or no"},
      {"limit = 99999999999999999999\n", "limit", "booth.cfg:1: limit: \"99999999999999999999\" is out of range"},
      {"limit = 12abc\n", "limit", "booth.cfg:1: limit: \"12abc\" is not a whole number"},
      {"limit = 1 2\n", "limit", "booth.cfg:1: limit: \"1 2\" is not a whole number"},
      {"limit = +\n", "limit", "booth.cfg:1: limit: \"+\" is not a whole number"},
      {"limit = \"\"\n", "limit", "booth.cfg:1: limit: \"\" is not a whole number"},
      {"bars = maybe\n", "bars", "booth.cfg:1: bars: \"maybe\" is not yes or no"},
  };
  for (const auto& row : table) {
    try {
      const tessera::Settings settings = tessera::Settings::Parse(row.text, "booth.cfg");
      if (row.key == "bars") settings.Flag(row.key, false);
      else settings.Number(row.key, 0);
      ADD_FAILURE() << row.text;
    } catch (const tessera::SettingsError& e) {
      // rfind from position 0 can match only at the very start, so this is a "starts with" test
      // and the message may go on after the part given.
      EXPECT_EQ(std::string(e.what()).rfind(row.error, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(tessera::Settings::Load("/nonexistent/booth.cfg"), tessera::SettingsError);
}

TEST_F(KitTest, TheDataFileIsReplacedWholeBesideTheConfiguration) {
  TempDir dir;
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  // A data file that does not exist yet reads as no lines and is no error, so a door needs no
  // first-run step.
  EXPECT_TRUE(tessera::ReadDataLines(door, "VOTES.DAT").empty());
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("yes"); });
  // The function is handed the lines already in the file, so adding one keeps "yes" in front of
  // "no".
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("no"); });
  EXPECT_EQ(dir.Read("VOTES.DAT"), "yes\nno\n");
  EXPECT_EQ(tessera::DataFilePath(door, "VOTES.DAT"), dir.File("VOTES.DAT"));
  // A data file's name may not lead out of the configuration's folder.
  EXPECT_THROW(tessera::DataFilePath(door, "../x"), std::invalid_argument);
}

TEST_F(KitTest, WaitingForAnotherNodesLockTheGuardStillEndsAVisitWithNobodyLeft) {
  struct Case {
    const char* name;
    bool local;  // no caller: the sysop's terminal is the line
    std::int64_t earliest_ms, latest_ms;  // slept before the visit ended
  };
  // Each round begins with a fresh visit, because the one before ended its visit. The carrier is
  // lost 5 seconds from now and must be noticed within one more; the sysop's terminal is gone from
  // the start, so that visit must end within the first second.
  for (const Case c : {Case{"the caller's carrier goes", false, 5000, 6000},
                       Case{"the sysop's terminal hangs up", true, 0, 1000}}) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    AnsiCallerOnLine(os);
    os.visit.caller.LocalDisplay = true;
    LookingDisplay sysop;  // who sees the end on the console
    os.console.SetDisplay(sysop);
    os.visit.clock.LastActivityTime = SteadySeconds(os.clock);  // not an idle caller
    os.visit.caller.DropFileKind = kSilentKind;                  // nothing to write back
    TempDir dir;
    os.visit.setup.ConfigPath = dir.File("door.cfg");
    // A flock belongs to the open file, not to the process, so this second opening shuts the door
    // out just as another node's would. It is kept to the end of the round, so the door can never
    // get the lock.
    const int other = ::open(dir.File("VOTES.DAT.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    if (c.local) {
      os.visit.caller.LocalMode = true;
      os.keyboard.gone = true;
    } else {
      os.kit.carrier_lost_at = os.clock.Seconds() + 5;
    }
    // The clock's total runs on from round to round, so only the difference belongs to this wait.
    const std::int64_t slept = os.clock.slept_ms;
    bool changed = false;
    EXPECT_THROW(tessera::UpdateDataLines(door, "VOTES.DAT", [&](std::vector<std::string>&) { changed = true; }),
                 DoorExit);
    // The change function runs only once the lock is held; here it never was.
    EXPECT_FALSE(changed);
    EXPECT_GE(os.clock.slept_ms - slept, c.earliest_ms);
    EXPECT_LE(os.clock.slept_ms - slept, c.latest_ms);
    EXPECT_NE(os.console.Screen().DumpText().find("Carrier lost"), std::string::npos);
    // The sysop's display lives only for this round, so the console is given the fixture's own
    // display back before that one is destroyed.
    os.console.SetDisplay(os.display);
    ::close(other);
  }
}

TEST_F(KitTest, ALockHeldPastItsBoundEndsTheWaitWithAWordToTheCaller) {
  TempDir dir;
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  const int other = ::open(dir.File("VOTES.DAT.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  bool changed = false;
  // Caught by hand and not with EXPECT_THROW, because the error's number has to be looked at. It
  // is a DoorError, not the DoorExit of a caller who is gone: the visit itself could go on.
  try {
    tessera::UpdateDataLines(door, "VOTES.DAT", [&](std::vector<std::string>&) { changed = true; });
    ADD_FAILURE() << "waited for ever";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kPermissionDenied);
  }
  EXPECT_FALSE(changed);
  // The wait is bounded at 20 seconds, with less than one second over. They pass on the fake
  // clock.
  EXPECT_GE(os.clock.slept_ms, 20000);
  EXPECT_LT(os.clock.slept_ms, 21000);
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Another node is using VOTES.DAT"), std::string::npos) << sent;
  EXPECT_NE(sent.find("VOTES.DAT stays busy"), std::string::npos) << sent;
  ::close(other);
}

TEST_F(KitTest, ALockFileNoOtherUserCanOpenAndNoneThatOneCould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("yes"); });
  struct stat st{};
  ASSERT_EQ(::stat(dir.File("VOTES.DAT.lock").c_str(), &st), 0);
  // The last octal digit holds the rights of everybody else. With none, another user cannot open
  // the lock file and so cannot hold the lock.
  EXPECT_EQ(st.st_mode & 07, 0u);
  // Another user's lock file that anyone may open, and so anyone may hold.
  ASSERT_EQ(::chown(dir.File("VOTES.DAT.lock").c_str(), 65534, 65534), 0);
  // Reading is enough for harm here, since flock works on a file opened in any mode. So 0644 with
  // a foreign owner must be refused, and the refusal must come before the data file is changed.
  ASSERT_EQ(::chmod(dir.File("VOTES.DAT.lock").c_str(), 0644), 0);
  try {
    tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("no"); });
    ADD_FAILURE() << "took another user's open lock";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kPermissionDenied);
  }
  EXPECT_EQ(dir.Read("VOTES.DAT"), "yes\n");
  // One of the door's own user made open by an older door is closed to others as it is taken.
  ASSERT_EQ(::chown(dir.File("VOTES.DAT.lock").c_str(), 0, 0), 0);
  // The mode is still 0644 and only the owner has changed. That is enough for the lock to be
  // taken, and its rights for others are removed on the way.
  tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>& lines) { lines.push_back("no"); });
  ASSERT_EQ(::stat(dir.File("VOTES.DAT.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07, 0u);
  EXPECT_EQ(dir.Read("VOTES.DAT"), "yes\nno\n");
}

// The door's own files, as a root-run door meets them in a folder other users may write: each is
// opened as the host's files are, and nothing of a file it refuses is read or quoted.
TEST_F(KitTest, TheDoorsOwnFilesAreRefusedAsTheHostsAreAndNeverQuoted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  TempDir dir, secret;
  // Writable by everybody with the sticky bit set, like a system's folder for temporary files:
  // others can add names but not remove the door's.
  ASSERT_EQ(::chmod(dir.path.c_str(), 01777), 0);
  const std::string shadow = secret.Write("shadow", "root:$6$secret\n");
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  // lchown changes the link itself. A plain chown would follow it and give away the target, and
  // the link would then no longer be a foreign one pointing at root's file.
  auto plant = [&](const std::string& name, const std::string& target, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
    ASSERT_EQ(::lchown(dir.File(name).c_str(), owner, owner), 0);
  };
  plant("linked.cfg", shadow, 65534);
  plant("VOTES.DAT", shadow, 65534);
  // This link belongs to the door's own user, so its owner is no ground to refuse it. Reading what
  // it leads to would never end.
  plant("zero.cfg", "/dev/zero", 0);
  // Opening a pipe with no writer for plain reading blocks, so a loader that just opened it would
  // hang the test here.
  ASSERT_EQ(::mkfifo(dir.File("fifo.cfg").c_str(), 0666), 0);
  const std::string huge = dir.Write("huge.cfg", "a = b\n");
  // 300 << 20 is 300 MB in length, but truncate only extends the file with a hole, so it takes
  // next to no disk space.
  ASSERT_EQ(::truncate(huge.c_str(), 300 << 20), 0);
  const struct {
    const char* name;
    const char* why;
  } settings[] = {{"linked.cfg", "refused, error 70"}, {"zero.cfg", "error 64"}, {"fifo.cfg", "error 64"},
                  {"huge.cfg", "error 64"},          {"none.cfg", "not found, error 53"}};
  for (const auto& c : settings) {
    SCOPED_TRACE(c.name);
    try {
      tessera::Settings::Load(dir.File(c.name));
      ADD_FAILURE() << "read";
    } catch (const tessera::SettingsError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.why), std::string::npos) << what;
      // "root:" begins the target's text, so finding it would mean that a refused file had been
      // read and quoted. The limit on length below catches a message that carries any long piece
      // of a file.
      EXPECT_EQ(what.find("root:"), std::string::npos) << what;
      EXPECT_LT(what.size(), 200u);
    }
  }
  EXPECT_THROW(tessera::ReadDataLines(door, "VOTES.DAT"), DoorError);
  // The update does nothing with the lines, yet must be refused like the read. The secret's
  // unchanged text below shows that nothing was written through the link.
  EXPECT_THROW(tessera::UpdateDataLines(door, "VOTES.DAT", [](std::vector<std::string>&) {}), DoorError);
  EXPECT_EQ(secret.Read("shadow"), "root:$6$secret\n");
}

TEST_F(KitTest, AFifoPlantedAsTheActivityLogNeverHoldsTheDoor) {
  TempDir dir;
  InDirectory here(dir);
  ASSERT_EQ(::mkfifo(dir.File("ACTIVITY.LOG").c_str(), 0666), 0);
  // Opening a pipe for writing normally waits for a reader, and there is none. The line is given
  // up without an exception, so a log that cannot be written never ends a visit.
  tessera::LogActivity(door, "voted");  // a door that waits here never comes back
  ASSERT_EQ(::unlink(dir.File("ACTIVITY.LOG").c_str()), 0);
  // The earlier refusal is not remembered: once the pipe is gone, the next line makes a proper
  // log.
  tessera::LogActivity(door, "voted");
  EXPECT_NE(dir.Read("ACTIVITY.LOG").find("voted"), std::string::npos);
}

TEST_F(KitTest, TheStatusLineCutsALongCallerNameABlankBeforeTheDoorsName) {
  os.visit.caller.LocalDisplay = true;
  os.visit.setup.ProgramName = "Last Callers & Voting Booth";
  os.visit.setup.ProgramVersion = "v1.0";
  os.visit.caller.BaudText = "38400";
  // Its 38 characters are more than fit before the door's name, so the status line has to cut it.
  os.visit.caller.UserName = "Dave Watched From A Very Long Way Away";
  UpdateStatusLine(os.visit);
  const std::string row = Row(os, 24);
  const auto name = row.find("Last Callers");
  ASSERT_NE(name, std::string::npos) << row;
  // Exactly one blank: the column before the door's name is empty and the one before that is not,
  // so the cut uses all the room there is.
  EXPECT_EQ(row[name - 1], ' ') << row;
  EXPECT_NE(row[name - 2], ' ') << row;  // the caller's name runs up to the blank
}

// Before DetectTerminal the host's word is the kit's: a drop file that says graphics is an ANSI
// caller; from detection on, the terminal's own answer is.
TEST_F(KitTest, CallerAnsiIsTheDropFilesWordUntilDetectionAnswers) {
  // The two fields disagree on purpose, which shows which one is believed: GraphicsCapable before
  // detection, AnsiMode after it.
  os.visit.caller.AnsiMode = false;
  os.visit.caller.GraphicsCapable = true;
  EXPECT_TRUE(tessera::Caller(door).ansi);
  tessera::DetectTerminal(door);  // nobody answers the probe
  EXPECT_FALSE(tessera::Caller(door).ansi);
  // Back to the undetected state, now with a drop file that says no, to show that its word counts
  // both ways.
  os.visit.console.TerminalDetected = false;
  os.visit.caller.GraphicsCapable = false;
  EXPECT_FALSE(tessera::Caller(door).ansi);
}

// A caller without ANSI cannot be positioned: the box comes a row a line, in ASCII, indented to
// its column; an ANSI caller gets the line characters placed by the cursor.
TEST_F(KitTest, DrawBoxForAPlainCallerIsAsciiARowALine) {
  os.visit.caller.AnsiMode = os.visit.caller.GraphicsCapable = false;
  // With detection marked as done, AnsiMode alone decides, here and when it is switched on below.
  os.visit.console.TerminalDetected = true;
  os.kit.TakeSent();
  // Column 3 becomes two blanks of indent, and the row asked for is not used. Width 10 is two
  // corners and 8 between them, which " Hi " splits into 2 + 4 + 2; height 4 leaves two rows
  // inside. The double line comes out as "=".
  tessera::DrawBox(door, {.row = 5, .column = 3, .height = 4, .width = 10, .title = "Hi", .double_line = true});
  EXPECT_EQ(os.kit.TakeSent(),
            "  +== Hi ==+\r\n"
            "  |        |\r\n"
            "  |        |\r\n"
            "  +========+\r\n");
  os.visit.caller.AnsiMode = true;
  tessera::DrawBox(door, {.row = 5, .column = 3, .height = 3, .width = 4});
  const std::string ansi = os.kit.TakeSent();
  EXPECT_NE(ansi.find("\x1b[5;3f"), std::string::npos) << ::testing::PrintToString(ansi);
  // The top edge for width 4 in CP437: a corner, two line characters and the other corner.
  EXPECT_NE(ansi.find("\xDA\xC4\xC4\xBF"), std::string::npos) << ansi;
}

// The box is kept inside the text window: rows 1 to 24 on 80 x 24, the caller's rows on a taller one.
TEST_F(KitTest, DrawBoxStaysInTheCallersTextWindow) {
  os.visit.caller.AnsiMode = true;
  os.visit.console.TerminalDetected = true;
  // On 24 rows, row 40 is brought back to 23, the last that leaves room for a top and a bottom
  // edge. On 50 rows it stays at 40, and the height is cut instead.
  for (const auto& [rows, asked_row, placed] : {std::tuple{24, 40, "\x1b[23;1f"}, std::tuple{50, 40, "\x1b[40;1f"}}) {
    detail::SetCallerScreen(os.visit, rows, 80);
    os.kit.TakeSent();
    tessera::DrawBox(door, {.row = asked_row, .column = 1, .height = 30, .width = 4});
    const std::string sent = os.kit.TakeSent();
    EXPECT_NE(sent.find(placed), std::string::npos) << rows << ::testing::PrintToString(sent);
    // The first row past the window must not be drawn on: 25 on the small screen, and 50 on the
    // tall one, where the window ends at 49. A box from row 40 can then have 10 rows at most, not
    // 30.
    EXPECT_EQ(sent.find(rows == 24 ? "\x1b[25;" : "\x1b[50;"), std::string::npos) << rows;
  }
}

}  // namespace
