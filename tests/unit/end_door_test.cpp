// The way out: the farewell, carrier loss and the write-back error, with the fake platform.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

TEST_F(SessionTest, CarrierLossNoticeWritesBackWithoutFarewell) {
  CallerOnLine();
  os.visit.caller.BbsName = "Harbor Lights BBS";
  os.kit.carrier_lost = true;
  EXPECT_THROW(HandleCarrierLoss(os.visit), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Carrier lost ... Loading Harbor Lights BBS"), std::string::npos);
  EXPECT_EQ(os.kit.TakeSent(), "");
}

TEST_F(SessionTest, FarewellForACallerWithoutAnsiIsPadded) {
  CallerOnLine();
  os.visit.caller.AnsiMode = false;
  os.visit.caller.BbsName = "Harbor Lights BBS";
  os.visit.caller.DropFileKind = kGtuserBbsKind;
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find(std::string(26, ' ') + "Thank you for using Harrumph\r\n"), std::string::npos);
  EXPECT_NE(sent.find("Please wait while Harbor Lights BBS reloads. \r\n"), std::string::npos);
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
  os.visit.caller.DropFileKind = kNoDropFile;
  EXPECT_THROW(EndDoor(os.visit, Farewell::No), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Error writing System File!!"), std::string::npos);
}

}  // namespace
