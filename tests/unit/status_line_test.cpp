// The status line and the time figures it shows, with the fake platform.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

TEST_F(SessionTest, StatusLineLocalRunLayout) {
  os.visit.caller.NodeNumber = 1;
  os.visit.caller.BaudText = "LOCAL";
  os.visit.caller.LocalMode = true;
  os.visit.caller.UserName = "SysOp";
  os.visit.caller.CallTime = "14:03";
  os.visit.caller.CallTimeMinutes = 14 * 60 + 3;
  os.visit.clock.DoorStartMinute = 14 * 60 + 3;
  os.visit.caller.MinutesLeft = 999;
  os.visit.caller.LastDateCalled = "071596";
  os.visit.caller.TimesOn = 5;
  os.visit.caller.SecurityLevel = 55;
  UpdateStatusLine(os.visit);
  EXPECT_EQ(Row(os, 24), Layout({{1, "1 (LOCAL) SysOp"}, {33, "Harrumphv1.0"}, {73, "0"}, {75, "14:03"}}));
  EXPECT_EQ(Row(os, 25), Layout({{1, "G"}, {3, "(071596)"}, {15, "Sec(0)=55"}, {27, "Times On= 5   Up:Dn=0:0"},
                                 {60, "HOME=Help"}, {71, "999"}, {75, "14:03"}}));
  EXPECT_EQ(os.console.Screen().CellAt(24, 1) >> 8, 0x4E);
  EXPECT_EQ(os.console.Screen().CellAt(24, 3) >> 8, 0x70);
}

// The rows are filled to their last column, and what is longer is cut there, never wrapped.
TEST_F(SessionTest, StatusLineFillsColumnEightyAndStopsThere) {
  os.visit.caller.BaudText = "LOCAL";
  os.visit.caller.UserName = "SysOp";
  os.visit.setup.ProgramName = std::string(70, 'N');
  os.visit.setup.ProgramVersion = "";
  os.console.WriteCell(24, 80, 'x', 0x07);
  os.console.WriteCell(25, 80, 'x', 0x07);
  os.console.WriteCell(1, 1, 'y', 0x07);
  UpdateStatusLine(os.visit);
  EXPECT_EQ(Row(os, 24).substr(79), "N");
  EXPECT_EQ(Row(os, 25).substr(79), " ");
  EXPECT_EQ(os.console.Screen().CellAt(25, 80) >> 8, 0x70);
  EXPECT_EQ(Row(os, 1).substr(0, 1), "y");
}

TEST_F(SessionTest, StatusLineShowsTheCallersEncodingWhereTheCountsLeaveRoom) {
  os.visit.caller.BaudText = "38400";
  os.visit.caller.TimesOn = 5;
  struct Case { bool utf8; std::int32_t uploads; std::string at54; } cases[] = {
      {true, 0, "UTF-8 HOME=Help"},
      {false, 0, "CP437 HOME=Help"},
      {true, 123456789, "89:0  HOME=Help"},  // long counts keep their place; the encoding yields
  };
  for (const auto& c : cases) {
    os.visit.console.Utf8Caller = c.utf8;
    os.visit.caller.TotalUploads = c.uploads;
    UpdateStatusLine(os.visit);
    EXPECT_EQ(Row(os, 25).substr(53, 15), c.at54) << c.uploads;
  }
  os.visit.caller.LocalMode = true;  // nobody on the line: nothing to show
  os.visit.caller.TotalUploads = 0;
  UpdateStatusLine(os.visit);
  EXPECT_EQ(Row(os, 25).substr(53, 6), "      ");
}

TEST_F(SessionTest, TimeComputationAcrossMidnightAndItsFloor) {
  os.clock.Set(0, 10, 0);
  os.visit.clock.DoorStartMinute = 23 * 60 + 50;
  os.visit.caller.CallTimeMinutes = 23 * 60 + 40;
  os.visit.caller.MinutesLeft = 15;
  EXPECT_EQ(MinutesUsedNow(os.visit), 30);
  EXPECT_EQ(MinutesRemainingNow(os.visit), 0);
  os.visit.caller.MinutesLeft = 60;
  os.visit.caller.SysopTimeAdjust = -15;
  EXPECT_EQ(MinutesRemainingNow(os.visit), 55);
}

TEST_F(SessionTest, TimeFiguresStopAtTheEndsOfTheirFields) {
  struct Case { std::int16_t left, adjust, call; std::int16_t remaining, used; } cases[] = {
      {32767, -5, 843, 32767, 0},       // a gift past the top of the minutes left
      {-32768, 32767, 843, 0, 0},       // a far negative sum is still no time left
      {60, 0, -32768, 60, 32767},       // a call time far outside the day
  };
  for (const auto& c : cases) {
    os.visit.caller.MinutesLeft = c.left;
    os.visit.caller.SysopTimeAdjust = c.adjust;
    os.visit.caller.CallTimeMinutes = c.call;
    os.visit.clock.DoorStartMinute = 843;  // the fake clock's 14:03
    EXPECT_EQ(MinutesRemainingNow(os.visit), c.remaining) << c.left << " " << c.adjust;
    EXPECT_EQ(MinutesUsedNow(os.visit), c.used) << c.call;
  }
}

TEST_F(SessionTest, LegendShowsTheHostFlags) {
  os.visit.caller.NodeNumber = 12;
  os.visit.caller.PrinterOn = true;
  ToggleKeyLegend(os.visit);
  EXPECT_TRUE(os.visit.console.HelpLegendShown);
  EXPECT_EQ(Row(os, 25), "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(Row(os, 24).substr(0, 4), "12 \x18");
  ToggleKeyLegend(os.visit);
  EXPECT_FALSE(os.visit.console.HelpLegendShown);
}

}  // namespace
