// The way out: the farewell, carrier loss and the write-back error, with the fake platform.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

// The notice is for whoever looks at the console when the line drops: the door waits for nothing
// after it, so a console nobody looks at is left as it was and the write-back starts at once.
TEST_F(SessionTest, CarrierLossNoticeIsShownToASysopLookingAndWritesBackWithoutFarewell) {
  for (const bool looking : {false, true}) {  // one console: nobody's first, so nothing is left on it
    SCOPED_TRACE(looking ? "a sysop looking" : "nobody looking");
    os.FreshVisit();
    DoorDefaults(os);
    CallerOnLine();
    LookingDisplay sysop;
    if (looking) os.console.SetDisplay(sysop);
    os.visit.caller.BbsName = "Harbor Lights BBS";
    os.console.Print("the visit's last screen");
    os.kit.carrier_lost = true;
    EXPECT_THROW(HandleCarrierLoss(os.visit), DoorExit);
    const std::string shown = os.console.Screen().DumpText();
    os.console.SetDisplay(os.display);
    EXPECT_EQ(shown.find("Carrier lost ... Loading Harbor Lights BBS") != std::string::npos, looking) << shown;
    EXPECT_EQ(shown.find("the visit's last screen") != std::string::npos, !looking) << shown;
    EXPECT_EQ(os.kit.TakeSent(), "");
    EXPECT_FALSE(os.kit.IsOpen()) << "written back and the line released either way";
  }
}

// A line that never opened is shown headless all the same, with its problem, and the screen
// rebuilt for a watcher who comes later is the screen of a console drawn all along.
TEST(CarrierLoss, TheScreenRebuiltHeadlessIsTheScreenDrawnAllAlong) {
  const auto last_screen = [](bool looking) {
    TestPlatform os;
    DoorDefaults(os);
    CallerOnLine(os);
    LookingDisplay sysop;
    if (looking) os.console.SetDisplay(sysop);
    os.visit.caller.NodeNumber = 4;
    os.visit.caller.UserName = "Kim Mariner";
    os.visit.caller.BbsName = "Harbor Lights BBS";
    os.visit.caller.CallTime = "14:03";
    os.visit.caller.TimesOn = 12;
    UpdateStatusLine(os.visit);
    os.console.WriteDevice("\x1b[1;33mthe visit's last screen\r\n");
    os.visit.caller.UserName = "Kim";
    os.kit.carrier_lost = true;
    os.kit.port_problem = "COM1 (/dev/ttyS0) could not be opened";
    EXPECT_THROW(HandleCarrierLoss(os.visit), DoorExit);
    const platform::TextScreen screen = os.console.Screen();
    os.console.SetDisplay(os.display);
    return screen;
  };
  const platform::TextScreen headless = last_screen(false), drawn = last_screen(true);
  EXPECT_EQ(headless.Cells(), drawn.Cells());
  EXPECT_EQ(headless.DumpText(), drawn.DumpText());
  EXPECT_EQ(headless.Row(), drawn.Row());
  EXPECT_EQ(headless.Col(), drawn.Col());
  EXPECT_EQ(headless.Attribute(), drawn.Attribute());
  EXPECT_EQ(headless.WindowBottom(), drawn.WindowBottom());
  EXPECT_NE(headless.DumpText().find("Carrier lost ... Loading Harbor Lights BBS"), std::string::npos);
  EXPECT_NE(headless.DumpText().find("(38400) Kim "), std::string::npos);
  EXPECT_NE(headless.DumpText().find("COM1 (/dev/ttyS0) could not be opened"), std::string::npos);
}

TEST_F(SessionTest, FarewellForACallerWithoutAnsiIsPadded) {
  CallerOnLine();
  os.visit.caller.AnsiMode = false;
  os.visit.caller.BbsName = "Harbor Lights BBS";
  os.visit.caller.DropFileKind = kGtuserBbsKind;
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  std::string sent = os.kit.TakeSent();
  // Without ANSI the cursor cannot be placed, so blanks centre the line: (80 - 28) / 2 = 26.
  EXPECT_NE(sent.find(std::string(26, ' ') + "Thank you for using Harrumph\r\n"), std::string::npos);
  EXPECT_NE(sent.find("Please wait while Harbor Lights BBS reloads. \r\n"), std::string::npos);
  // The way out also closes the port.
  EXPECT_FALSE(os.kit.IsOpen());
}

TEST_F(SessionTest, EndDoorInALocalRunOnlySaysReturning) {
  os.visit.setup.LocalRun = true;
  os.visit.caller.LocalMode = true;
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Returning you to DOS"), std::string::npos);
  EXPECT_EQ(os.console.Screen().DumpText().find("Error writing"), std::string::npos);
}

TEST_F(SessionTest, UnknownKindShowsTheWriteError) {
  // This kind has no entry in the format table, so there is no writer to choose; the error is
  // shown and the door still ends through DoorExit.
  os.visit.caller.DropFileKind = kNoDropFile;
  EXPECT_THROW(EndDoor(os.visit, Farewell::No), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Error writing System File!!"), std::string::npos);
}

}  // namespace
