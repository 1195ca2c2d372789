// The guard, the status line, the error log and the way out, with the fake platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "framework/lifecycle/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/end_door.h"
#include "framework/core/error_trap.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/output_primitives.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// The screen cell keeps the character in its low byte and the colour attribute above it, so the
// mask leaves only the character. Rows and columns count from 1, and the result is 80 characters
// long with blanks kept, which lets a whole row be compared with Layout.
std::string Row(TestPlatform& os, int row) {
  std::string text;
  for (int col = 1; col <= 80; ++col) text += static_cast<char>(os.console.Screen().CellAt(row, col) & 0xFF);
  return text;
}

// An 80-column row with texts at their columns.
std::string Layout(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  // Columns count from 1 and string positions from 0, so a piece at column 73 starts at position
  // 72. Replacing as many blanks as the text has characters keeps the row 80 wide. A text running
  // past column 80 would lengthen the row, and it could then no longer equal what Row returns.
  for (const auto& [col, text] : pieces) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return row;
}

void DoorDefaults() {
  CurrentVisit().console.CrLf = "\r\n";
  CurrentVisit().caller.LocalDisplay = CurrentVisit().caller.AnsiMode = CurrentVisit().caller.GraphicsCapable = kOn;
  CurrentVisit().setup.ProgramName = "Harrumph";
  CurrentVisit().setup.ProgramVersion = "v1.0";
  // Seconds. The timeout message shows the same limit in minutes, 300 / 60 = 5.0, so the tests
  // that look for "5.0 minutes" depend on this value.
  CurrentVisit().clock.InactivityTimeout = 300;
  CurrentVisit().console.CursorRow = CurrentVisit().console.CursorCol = 1;
}

void CallerOnLine(TestPlatform& os) {
  CurrentVisit().caller.LocalMode = 0;
  CurrentVisit().caller.BaudText = "38400";
  CurrentVisit().caller.ComPort = 1;
  CurrentVisit().caller.DropFileKind = 9;  // nothing to write back
  std::int16_t word = 0;
  // This open is recorded by the fake port as the first entry in its list of opens. Tests of the
  // idle refresh therefore expect two entries after one refresh, or compare the count before and
  // after.
  os.kit.OpenPort(1, word, 0, 0, 0, 3, 0);
}

// The caller has this many minutes left from now on, as the visit clock counts them.
void MinutesLeftFromNow(std::int16_t minutes) {
  CurrentVisit().caller.MinutesLeft = minutes;
  // With both starting points at the present minute, no time has been used yet, so the remaining
  // time is exactly the minutes passed in. Call this after setting the fake clock, or the start
  // minute belongs to the old time.
  CurrentVisit().clock.DoorStartMinute = CurrentVisit().caller.CallTimeMinutes = static_cast<std::int16_t>(MinuteOfDay());
}

// Member order matters: the directory must exist before in_dir enters it, and since members are
// destroyed in reverse, in_dir is gone before the directory and the platform are.
struct SessionTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  InDirectory in_dir{dir.path};
  void SetUp() override { DoorDefaults(); }
  // The leading :: is needed because this member hides the free function of the same name, and a
  // plain call with an argument would not compile.
  void CallerOnLine() { ::CallerOnLine(os); }
};

TEST_F(SessionTest, ErrorLogLineLayout) {
  // A positive number has a blank where the minus sign would stand, hence two spaces before 53 and
  // one before -2.
  EXPECT_EQ(ErrorLogLine(53, 0, "07-15-1996", "14:03:22"),
            "Tessera: ERROR #  53  in Line 0  ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_EQ(ErrorLogLine(-2, 30, "07-15-1996", "14:03:22"),
            "Tessera: ERROR # -2  in Line 30  ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_EQ(TextLogLine("Fossil driver not initialized!", "07-15-1996", "14:03:22"),
            "Tessera: Fossil driver not initialized! ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_STREQ(ErrorMessageText(62), "Input Past End");
  // A number without a text of its own gets a general message instead of a null or empty one.
  EXPECT_STREQ(ErrorMessageText(999), "Undefined error");
}

// Two errors in one test show that the log is appended to, not overwritten: both lines are in the
// file, the second stamped two seconds later on the fake clock. The relative file name is found in
// the temporary directory because the fixture has moved there.
TEST_F(SessionTest, ShowErrorBannersLogsAppendsAndEnds) {
  EXPECT_THROW(ShowError(53, 30), DoorExit);
  EXPECT_THROW(ShowError(999, 0), DoorExit);
  EXPECT_EQ(dir.Read("TESSRA.ERR"), "Tessera: ERROR #  53  in Line 30  ON 07-15-1996 AT 14:03:23\r\n"
                                    "Tessera: ERROR #  999  in Line 0  ON 07-15-1996 AT 14:03:25\r\n");
  std::string screen = os.console.Screen().DumpText();
  EXPECT_NE(screen.find("Undefined error  Aborting......."), std::string::npos);
  // Columns 20 to 27 of row 8 may hold only blanks and # signs, the pattern of the banner.
  EXPECT_EQ(Row(os, 8).substr(19, 8).find_first_not_of(" #"), std::string::npos);
  EXPECT_EQ(os.console.Screen().CellAt(20, 20) >> 8, 0x8C);  // blinking bright red
}

TEST_F(SessionTest, AnUnwritableLogStillEndsTheProgramAndSaysSo) {
  // A directory with the log's name makes opening the file for writing fail, whatever rights the
  // test runs with.
  std::filesystem::create_directory(dir.path / "TESSRA.ERR");
  CurrentVisit().caller.NodeNumber = 3;
  // Failing to log must not replace the way out: the caller of ShowError still gets DoorExit, not
  // a file error.
  EXPECT_THROW(ShowError(61, 0), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("TESSRA.ERR could not be written"), std::string::npos);
  // The system log still has the error, and that the file could not be written.
  EXPECT_EQ(os.system_log.lines,
            (std::vector<std::string>{"node 3: Tessera: ERROR #  61  in Line 0  ON 07-15-1996 AT 14:03:23",
                                      "node 3: TESSRA.ERR could not be written: Bad file name"}));
}

TEST_F(SessionTest, StatusLineLocalRunLayout) {
  CurrentVisit().caller.NodeNumber = 1;
  CurrentVisit().caller.BaudText = "LOCAL";
  CurrentVisit().caller.LocalMode = 1;
  CurrentVisit().caller.UserName = "SysOp";
  CurrentVisit().caller.CallTime = "14:03";
  CurrentVisit().caller.CallTimeMinutes = 14 * 60 + 3;
  // Call and door both start at 843 minutes past midnight, the fake clock's own 14:03, so no time
  // has passed and all 999 minutes are still shown as left.
  CurrentVisit().clock.DoorStartMinute = 14 * 60 + 3;
  CurrentVisit().caller.MinutesLeft = 999;
  CurrentVisit().caller.LastDateCalled = "071596";
  CurrentVisit().caller.TimesOn = 5;
  CurrentVisit().caller.SecurityLevel = 55;
  RedrawStatusLine();
  EXPECT_EQ(Row(os, 24), Layout({{1, "1 (LOCAL) SysOp"}, {33, "Harrumphv1.0"}, {73, "0"}, {75, "14:03"}}));
  EXPECT_EQ(Row(os, 25), Layout({{1, "G"}, {3, "(071596)"}, {15, "Sec(0)=55"}, {27, "Times On= 5   Up:Dn=0:0"},
                                 {60, "HOME=Help"}, {71, "999"}, {75, "14:03"}}));
  // The attribute's high digit is the background and its low digit the foreground: yellow on red
  // under the node number in column 1, black on light grey from the bracket in column 3.
  EXPECT_EQ(os.console.Screen().CellAt(24, 1) >> 8, 0x4E);
  EXPECT_EQ(os.console.Screen().CellAt(24, 3) >> 8, 0x70);
}

TEST_F(SessionTest, StatusLineShowsTheCallersEncodingWhereTheCountsLeaveRoom) {
  CurrentVisit().caller.BaudText = "38400";
  CurrentVisit().caller.TimesOn = 5;
  struct Case { std::int16_t utf8; std::int32_t uploads; std::string at54; } cases[] = {
      {kOn, 0, "UTF-8 HOME=Help"},
      {kOff, 0, "CP437 HOME=Help"},
      {kOn, 123456789, "89:0  HOME=Help"},  // long counts keep their place; the encoding yields
  };
  for (const auto& c : cases) {
    CurrentVisit().console.Utf8Caller = c.utf8;
    CurrentVisit().caller.TotalUploads = c.uploads;
    RedrawStatusLine();
    // Position 53 is column 54. The counts begin at column 47, so 123456789 reaches column 55 and
    // its last two digits, 89, stand where the encoding would begin. HOME=Help stays at column 60
    // in all three cases.
    EXPECT_EQ(Row(os, 25).substr(53, 15), c.at54) << c.uploads;
  }
  CurrentVisit().caller.LocalMode = 1;  // nobody on the line: nothing to show
  // The last case left long counts behind. Clearing them makes room for the encoding again, so the
  // blanks checked below can only come from the local mode.
  CurrentVisit().caller.TotalUploads = 0;
  RedrawStatusLine();
  EXPECT_EQ(Row(os, 25).substr(53, 6), "      ");
}

TEST_F(SessionTest, TimeComputationAcrossMidnightAndItsFloor) {
  os.clock.Set(0, 10, 0);
  CurrentVisit().clock.DoorStartMinute = 23 * 60 + 50;
  CurrentVisit().caller.CallTimeMinutes = 23 * 60 + 40;
  CurrentVisit().caller.MinutesLeft = 15;
  // It is minute 10 of the new day. Used time counts from the call: 10 - 1420 + 1440 = 30.
  // Remaining time counts from the door's start, 10 - 1430 + 1440 = 20 minutes ago: 15 - 20 = -5,
  // which is raised to 0.
  ComputeTimes();
  EXPECT_EQ(CurrentVisit().caller.MinutesUsed, 30);
  EXPECT_EQ(CurrentVisit().caller.MinutesRemaining, 0);
  CurrentVisit().caller.MinutesLeft = 60;
  // The adjustment is subtracted, so a negative one gives the caller time: 60 - 20 + 15 = 55.
  CurrentVisit().caller.SysopTimeAdjust = -15;
  ComputeTimes();
  EXPECT_EQ(CurrentVisit().caller.MinutesRemaining, 55);
}

TEST_F(SessionTest, TimeFiguresStopAtTheEndsOfTheirFields) {
  // The fields are 16 bits wide, so sums must be made in a wider type and then limited. 32767 + 5
  // stops at 32767, -32768 - 32767 becomes 0, and 843 + 32768 = 33611 minutes used stops at 32767.
  // Wrapping round instead would turn a gift of time into a negative figure.
  struct Case { std::int16_t left, adjust, call; std::int16_t remaining, used; } cases[] = {
      {32767, -5, 843, 32767, 0},       // a gift past the top of the minutes left
      {-32768, 32767, 843, 0, 0},       // a far negative sum is still no time left
      {60, 0, -32768, 60, 32767},       // a call time far outside the day
  };
  for (const auto& c : cases) {
    CurrentVisit().caller.MinutesLeft = c.left;
    CurrentVisit().caller.SysopTimeAdjust = c.adjust;
    CurrentVisit().caller.CallTimeMinutes = c.call;
    CurrentVisit().clock.DoorStartMinute = 843;  // the fake clock's 14:03
    ComputeTimes();
    EXPECT_EQ(CurrentVisit().caller.MinutesRemaining, c.remaining) << c.left << " " << c.adjust;
    EXPECT_EQ(CurrentVisit().caller.MinutesUsed, c.used) << c.call;
  }
}

TEST_F(SessionTest, LegendShowsTheHostFlags) {
  CurrentVisit().caller.NodeNumber = 12;
  CurrentVisit().caller.PrinterOn = kOn;
  // The same call shows and hides the legend, turning the flag over each time. While shown, the
  // legend takes over row 25, and the letters in brackets follow the visit's flags, here Y for the
  // printer alone.
  ToggleKeyLegend();
  EXPECT_EQ(CurrentVisit().console.HelpLegendShown, 1);
  EXPECT_EQ(Row(os, 25), "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(Row(os, 24).substr(0, 4), "12 \x18");
  ToggleKeyLegend();
  EXPECT_EQ(CurrentVisit().console.HelpLegendShown, 0);
}

TEST_F(SessionTest, InactivityLimitIsStrictAndEndsWithTheFarewell) {
  CallerOnLine();
  MinutesLeftFromNow(60);
  std::int32_t last = SteadySeconds();
  os.clock.AdvanceSeconds(300);
  // The 60 minutes granted above are far more than the five used here, so only the inactivity
  // limit can end this visit.
  CurrentVisit().caller.BaudText = "LOCAL";  // keep the idle refresh out of this test
  // Exactly 300 seconds idle is still allowed; the visit ends only when the idle time exceeds the
  // limit, at 301.
  GuardSession(last);
  os.clock.AdvanceSeconds(1);
  EXPECT_THROW(GuardSession(last), DoorExit);
  std::string sent = os.kit.TakeSent();
  // The text sent to the line ends with a colour reset and a bell, so the caller's screen is back
  // to normal colours before the farewell.
  EXPECT_NE(sent.find("Keyboard timeout after 5.0 minutes . . .\x1b[0;37;40m\a"), std::string::npos);
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  // The only waiting is the pause of three delay units on the way out; a line that accepts output
  // adds none.
  EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(3));
}

TEST_F(SessionTest, ShortInactivityLimitBecomes300) {
  CurrentVisit().clock.InactivityTimeout = 45;
  MinutesLeftFromNow(60);
  std::int32_t last = SteadySeconds();
  // The guard corrects the visit's own field, so later checks and the timeout message use 300 as
  // well.
  GuardSession(last);
  EXPECT_EQ(CurrentVisit().clock.InactivityTimeout, 300);
}

TEST_F(SessionTest, TimeUpEndsAtOnce) {
  CallerOnLine();
  MinutesLeftFromNow(2);
  std::int32_t last = SteadySeconds();
  GuardSession(last);
  // Time counts as up with one minute left, not zero: two minutes passed the guard above.
  // Restarting the count here lowers the figure without moving the clock, so idle time plays no
  // part.
  MinutesLeftFromNow(1);
  EXPECT_THROW(GuardSession(last), DoorExit);
  EXPECT_NE(os.kit.TakeSent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(SessionTest, IdlePortRefreshInItsWindows) {
  CallerOnLine();
  MinutesLeftFromNow(60);
  CurrentVisit().setup.ComIrq = 4;
  std::int32_t last = SteadySeconds() - 50;
  // The event is switched on first so that the check below can show it is still on after the port
  // was closed and reopened.
  os.kit.EnableCarrierLossEvent(true);
  GuardSession(last);
  ASSERT_EQ(os.kit.opens.size(), 2u);
  // Entry 0 is the fixture's own open; entry 1 is the refresh, which must pass on the configured
  // interrupt number.
  EXPECT_EQ(os.kit.opens[1].word_in, 4);
  EXPECT_EQ(os.kit.reopen_closes, 1);
  EXPECT_EQ(os.kit.closes, 0) << "the refresh never gives the line back to the host";
  EXPECT_TRUE(os.kit.event_enabled);
  last = SteadySeconds() - 56;
  // At 56 seconds the window from 50 to 55 has closed, so the number of opens stays at two.
  GuardSession(last);
  EXPECT_EQ(os.kit.opens.size(), 2u);
}

TEST_F(SessionTest, IdlePortRefreshWindowsIncludeBothEnds) {
  os.clock.Set(12, 0, 0);
  CallerOnLine();
  MinutesLeftFromNow(60);
  // The windows are 50 to 55 and 110 to 115 seconds. Each pair of neighbouring values tests one
  // edge from both sides, so a changed comparison at any of the four edges fails.
  const std::pair<int, bool> cases[] = {{49, false}, {50, true},  {55, true},  {56, false},
                                        {109, false}, {110, true}, {115, true}, {116, false}};
  for (const auto& [idle, refreshed] : cases) {
    // The port is shared by all the cases, so only the opens added by this one are counted.
    const std::size_t opens = os.kit.opens.size();
    std::int32_t last = SteadySeconds() - idle;
    GuardSession(last);
    EXPECT_EQ(os.kit.opens.size() - opens, refreshed ? 1u : 0u) << "idle " << idle;
  }
}

// The caller holds the output back (XOFF) from the first byte of a screen on, and never lets go.
void HoldFromTheStart(TestPlatform& os) {
  DoorDefaults();
  CallerOnLine(os);
  CurrentVisit().caller.MinutesLeft = 60;
  CurrentVisit().clock.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay());
  // SendToCaller is given no start of the idle time, so it has to be set in the visit before
  // output is held.
  CurrentVisit().clock.LastActivityTime = SteadySeconds();
  os.kit.EnableCarrierLossEvent(true);
  os.kit.room = 0;
}

// Sending to a held line has to keep running the guard while it waits; otherwise none of these
// endings could be reached. Sleeping moves the fake clock, so the seconds slept tell how long the
// door held on.
TEST(HeldOutputTest, TheGuardStillEndsAHeldVisit) {
  struct Case {
    const char* name;
    std::function<void(TestPlatform&)> arrange;
    const char* screen_text;        // on the local screen at the end
    std::int64_t earliest, latest;  // seconds held before the door is gone
  } cases[] = {
      {"inactivity limit", [](TestPlatform&) {}, "Keyboard timeout after 5.0 minutes", 301, 320},
      {"time limit", [](TestPlatform&) { CurrentVisit().caller.MinutesLeft = 3; }, "Sorry, but your time has expired!", 60, 130},
      {"carrier loss", [](TestPlatform& p) { p.kit.carrier_lost_at = SecondsOfDay() + 30; },
       "Carrier lost ... Loading", 30, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new platform for each case starts the sleep total, the close count and the sent text from
    // nothing.
    TestPlatform os;
    TempDir dir;
    InDirectory in_dir{dir.path};
    HoldFromTheStart(os);
    // This must follow the general setup, which would otherwise put the minutes left back to 60.
    c.arrange(os);
    EXPECT_THROW(SendToCaller("the title screen"), DoorExit);
    EXPECT_NE(os.console.Screen().DumpText().find(c.screen_text), std::string::npos);
    EXPECT_GE(os.clock.slept_ms / 1000, c.earliest);
    EXPECT_LE(os.clock.slept_ms / 1000, c.latest);
    EXPECT_EQ(os.kit.closes, 1) << "EndDoor wrote back and released the line";
    EXPECT_EQ(os.kit.sent, "");
  }
}

struct HeldOutputFixture : SessionTest {
  // This replaces the base SetUp without calling it, which is fine because HoldFromTheStart
  // applies the door's defaults itself.
  void SetUp() override { HoldFromTheStart(os); }
  std::int64_t SecondsWaited() const { return os.clock.slept_ms / 1000; }
};

TEST_F(HeldOutputFixture, TheFarewellOfAHeldVisitIsDroppedAfterAShortWhile) {
  // The visit is already past its limit when the send begins, so all waiting measured below
  // belongs to the way out.
  os.clock.AdvanceSeconds(301);
  EXPECT_THROW(SendToCaller("x"), DoorExit);
  EXPECT_TRUE(CurrentVisit().console.CallerOutputDropped);
  EXPECT_EQ(os.kit.output_purges, 1) << "what the line still holds is dropped too";
  // Timeout message, farewell and all give up together after one short wait, not one each.
  EXPECT_LE(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(3) + 10'000);
  EXPECT_NE(os.console.Screen().DumpText().find("Thank you for using"), std::string::npos);
}

TEST_F(HeldOutputFixture, OutputHeldBrieflyGoesOutWholeAndInOrder) {
  // The line takes three bytes, "one", and then nothing for 100 seconds. That is well below the
  // 300 second limit, so the send must resume at the fourth byte, neither repeating nor losing
  // any.
  os.kit.room = 3;
  os.kit.release_at = SecondsOfDay() + 100;
  SendToCaller("one two three");
  EXPECT_EQ(os.kit.sent, "one two three");
  EXPECT_GE(SecondsWaited(), 100);
  EXPECT_FALSE(CurrentVisit().console.CallerOutputDropped);
  EXPECT_EQ(os.kit.closes, 0);
}

TEST_F(HeldOutputFixture, ASysopsEndWhileHeldDoesNotHang) {
  CurrentVisit().caller.BbsName = "Harbor Lights BBS";
  // Here no limit has run out, so nothing but the farewell's own short wait can end the hold.
  EXPECT_THROW(EndDoor(Farewell::Yes), DoorExit);
  EXPECT_LE(SecondsWaited(), 10);
  EXPECT_EQ(os.kit.closes, 1);
}

TEST_F(SessionTest, FossilLostOnRefreshEnds) {
  CallerOnLine();
  CurrentVisit().setup.UseFossil = 1;
  MinutesLeftFromNow(60);
  os.kit.fossil_answer = 0;
  // 110 seconds is the first second of the second refresh window, so the guard reopens the port
  // and finds that the driver no longer answers. This ends the visit long before the inactivity
  // limit.
  std::int32_t last = SteadySeconds() - 110;
  EXPECT_THROW(GuardSession(last), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Fossil driver not initialized!"), std::string::npos);
}

// Idle time is measured on the steady clock: the time of day passing midnight, or stepping back
// or forward (summer time ending or beginning, the clock set by hand), is not idle time, and an
// idle spell goes on being counted across any of them.
TEST_F(SessionTest, IdleTimeIgnoresMidnightAndClockSteps) {
  struct Case {
    const char* name;
    int from[3], to[3];  // the time of day when the caller went idle, and what it steps to
  } cases[] = {
      {"summer time ends", {2, 59, 50}, {2, 0, 0}},
      {"summer time begins", {1, 59, 50}, {3, 0, 0}},
      {"set back by hand past midnight", {0, 0, 5}, {23, 59, 0}},
      {"across midnight", {23, 59, 50}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one visit, so each sets its clock and starting points again.
    CurrentVisit().caller.BaudText = "LOCAL";
    CurrentVisit().caller.LocalMode = 1;
    os.clock.Set(c.from[0], c.from[1], c.from[2]);
    MinutesLeftFromNow(60);
    CurrentVisit().clock.DoorStartSteady = SteadySeconds();  // as the door counts its minutes from the start
    std::int32_t last = SteadySeconds();
    os.clock.AdvanceSeconds(10);
    // Taking times of day would go wrong here: when summer time begins, 1:59:50 to 3:00:00 looks
    // like 3610 seconds, though only 10 have passed. The three checks come at 10, 300 and 301 real
    // seconds after each step.
    os.clock.Set(c.to[0], c.to[1], c.to[2]);
    EXPECT_NO_THROW(GuardSession(last)) << "10 s idle";
    os.clock.AdvanceSeconds(290);
    EXPECT_NO_THROW(GuardSession(last)) << "300 s idle: the limit itself";
    os.clock.AdvanceSeconds(1);
    EXPECT_THROW(GuardSession(last), DoorExit) << "301 s idle";
  }
}

TEST_F(SessionTest, CarrierLossNoticeWritesBackWithoutFarewell) {
  CallerOnLine();
  CurrentVisit().caller.BbsName = "Harbor Lights BBS";
  os.kit.carrier_lost = true;
  EXPECT_THROW(HandleCarrierLoss(), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Carrier lost ... Loading Harbor Lights BBS"), std::string::npos);
  // The notice is for the local screen only; with the carrier gone, neither it nor a farewell may
  // go to the line.
  EXPECT_EQ(os.kit.TakeSent(), "");
}

TEST_F(SessionTest, FarewellForACallerWithoutAnsiIsPadded) {
  CallerOnLine();
  CurrentVisit().caller.AnsiMode = kOff;
  CurrentVisit().caller.BbsName = "Harbor Lights BBS";
  CurrentVisit().caller.DropFileKind = 9;
  EXPECT_THROW(EndDoor(Farewell::Yes), DoorExit);
  std::string sent = os.kit.TakeSent();
  // The text is 28 characters long, so (80 - 28) / 2 = 26 blanks centre it. Without ANSI the
  // padding has to be sent as plain spaces.
  EXPECT_NE(sent.find(std::string(26, ' ') + "Thank you for using Harrumph\r\n"), std::string::npos);
  EXPECT_NE(sent.find("Please wait while Harbor Lights BBS reloads. \r\n"), std::string::npos);
  EXPECT_FALSE(os.kit.IsOpen());
}

TEST_F(SessionTest, EndDoorInALocalRunOnlySaysReturning) {
  CurrentVisit().setup.LocalRun = true;
  CurrentVisit().caller.LocalMode = 1;
  EXPECT_THROW(EndDoor(Farewell::Yes), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Returning you to DOS"), std::string::npos);
  // The test names no drop file kind, so the missing error message shows that a local run ends
  // without trying to write one back.
  EXPECT_EQ(os.console.Screen().DumpText().find("Error writing"), std::string::npos);
}

TEST_F(SessionTest, UnknownKindShowsTheWriteError) {
  CurrentVisit().caller.DropFileKind = 0;
  // A failed write back is shown but does not keep the door open: DoorExit is still thrown.
  EXPECT_THROW(EndDoor(Farewell::No), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Error writing System File!!"), std::string::npos);
}

TEST_F(SessionTest, CommandLineOptionsAreWordsOfTheirOwn) {
  // Options count only as whole words after the path, in either case, so LOCAL or /FD inside a
  // path changes nothing. LOCAL as the first word is an exception and leaves the path empty. Of
  // two numbers the first counts, and 0 means none was given.
  struct Case { std::string line; std::string path; bool local, fossil; int irq; } cases[] = {
      {"C:\\DOORS\\DOOR.CFG /FD", "C:\\DOORS\\DOOR.CFG", false, true, 0},
      {"C:\\DOORS\\DOOR.CFG /5 /FD", "C:\\DOORS\\DOOR.CFG", false, true, 5},
      {"C:\\DOORS\\DOOR.CFG *", "C:\\DOORS\\DOOR.CFG", false, false, 0},
      {"LOCAL", "", true, false, 0},
      {"/USR/LOCAL/BBS/DOOR.CFG", "/USR/LOCAL/BBS/DOOR.CFG", false, false, 0},
      {"/HOME/FDOORS/DOOR.CFG", "/HOME/FDOORS/DOOR.CFG", false, false, 0},
      {"door.cfg local", "door.cfg", true, false, 0},
      {"DOOR.CFG /5 /7", "DOOR.CFG", false, false, 5},
      {"/FD /5", "/FD", false, false, 5},  // the first word is the path, whatever it looks like
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.config_path, c.path) << c.line;
    EXPECT_EQ(o.local, c.local) << c.line;
    EXPECT_EQ(o.fossil, c.fossil) << c.line;
    EXPECT_EQ(IrqNumber(o), c.irq) << c.line;
  }
  ::setenv("IRQ", "7", 1);
  EXPECT_EQ(IrqNumber(ParseCommandLine("C:\\DOORS\\DOOR.CFG *%IRQ%")), 7);
  // This differs from two plain numbers, where the earlier one counts: the environment's number
  // replaces /5 although it comes later.
  EXPECT_EQ(IrqNumber(ParseCommandLine("C:\\DOORS\\DOOR.CFG /5 *%IRQ%")), 7);  // %IRQ% wins
  ::setenv("IRQ", "100000", 1);
  auto too_large = ParseCommandLine("C:\\DOORS\\DOOR.CFG *%IRQ%");  // reading the words never fails
  // The range is checked only when the number is asked for, so a caller of IrqNumber must be ready
  // for DoorError.
  EXPECT_THROW(IrqNumber(too_large), DoorError);
  ::unsetenv("IRQ");
  // Arguments are joined with single blanks, leading blanks are dropped, and letters become
  // capitals.
  EXPECT_EQ(CommandLineText({"  c:\\doors\\door.cfg", "/fd"}), "C:\\DOORS\\DOOR.CFG /FD");
}

TEST_F(SessionTest, FirstWordWithTwoDashesIsAnOptionNeverThePath) {
  // Such an option leaves the path empty, and later words do not fill it: in "--WATCH 2 /FD" the 2
  // is not taken as a path.
  struct Case { std::string line, path, option; bool local; } cases[] = {
      {"--HELP", "", "--HELP", false},
      {"--WATCH 2 /FD", "", "--WATCH", false},
      {"--", "", "--", false},
      {"-X.CFG /FD", "-X.CFG", "", false},         // one dash: a file name like any other
      {"DOOR.CFG --HELP", "DOOR.CFG", "", false},  // only the first word is the program's
      {"LOCAL --HELP", "", "", true},
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.config_path, c.path) << c.line;
    EXPECT_EQ(o.option, c.option) << c.line;
    EXPECT_EQ(o.local, c.local) << c.line;
  }
}

TEST_F(SessionTest, EncodingWordsForceTheCallersEncoding) {
  // Both flags false means nothing is forced. A later word clears the earlier one's flag, so
  // "/UTF8 /CP437" leaves only cp437 set. Near misses such as /UTF-8 and /UTF8X are ignored rather
  // than matched by their beginning.
  struct Case { std::string line; bool utf8, cp437; } cases[] = {
      {"door.cfg /utf8", true, false},
      {"door.cfg /Cp437 /FD", false, true},
      {"door.cfg /UTF8 /CP437", false, true},  // the last word decides
      {"/UTF8", false, false},                 // the path, not the option
      {"/BBS/UTF8/DOOR.CFG /UTF-8 /UTF8X", false, false},
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.utf8, c.utf8) << c.line;
    EXPECT_EQ(o.cp437, c.cp437) << c.line;
  }
}

}  // namespace
