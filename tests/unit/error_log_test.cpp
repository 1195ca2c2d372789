// The error log and the error banner, with the fake platform.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

// A number is laid out as BASIC prints one, with a blank or a minus sign in front and a blank
// behind, so 53 leaves two blanks after the # and -2 only one.
TEST_F(SessionTest, ErrorLogLineLayout) {
  EXPECT_EQ(ErrorLogLine(53, 0, "07-15-1996", "14:03:22"),
            "Tessera: ERROR #  53  in Line 0  ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_EQ(ErrorLogLine(-2, 30, "07-15-1996", "14:03:22"),
            "Tessera: ERROR # -2  in Line 30  ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_EQ(TextLogLine("Fossil driver not initialized!", "07-15-1996", "14:03:22"),
            "Tessera: Fossil driver not initialized! ON 07-15-1996 AT 14:03:22\r\n");
  EXPECT_STREQ(ErrorMessageText(62), "Input Past End");
  EXPECT_STREQ(ErrorMessageText(999), "Undefined error");
}

// ShowError ends by throwing DoorExit, which lets the test catch it and raise a second error. The
// file must then hold both lines in call order, which shows that the log is appended to. 999 has
// no text of its own, so the banner shows the fallback while the log still carries the number.
TEST_F(SessionTest, ShowErrorBannersLogsAppendsAndEnds) {
  EXPECT_THROW(ShowError(os.visit, 53, 30), DoorExit);
  EXPECT_THROW(ShowError(os.visit, 999, 0), DoorExit);
  EXPECT_EQ(dir.Read("TESSRA.ERR"), "Tessera: ERROR #  53  in Line 30  ON 07-15-1996 AT 14:03:23\r\n"
                                    "Tessera: ERROR #  999  in Line 0  ON 07-15-1996 AT 14:03:25\r\n");
  std::string screen = os.console.Screen().DumpText();
  EXPECT_NE(screen.find("Undefined error  Aborting......."), std::string::npos);
  EXPECT_EQ(Row(os, 8).substr(19, 8).find_first_not_of(" #"), std::string::npos);
  EXPECT_EQ(os.console.Screen().CellAt(20, 20) >> 8, 0x8C);  // blinking bright red
}

TEST_F(SessionTest, AnUnwritableLogStillEndsTheProgramAndSaysSo) {
  std::filesystem::create_directory(dir.path / "TESSRA.ERR");
  os.visit.caller.NodeNumber = 3;
  EXPECT_THROW(ShowError(os.visit, 61, 0), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("TESSRA.ERR could not be written"), std::string::npos);
  // The system log still has the error, and that the file could not be written.
  EXPECT_EQ(os.system_log.lines,
            (std::vector<std::string>{"node 3: disk full (error 61)",
                                      "node 3: TESSRA.ERR could not be written: Bad file name"}));
}

// A failure of the door's own is its text everywhere the sysop looks, escaped, and ends with the
// status the door asked for; a text too long for the banner is cut there only.
TEST_F(SessionTest, ShowFailureLogsTheDoorsOwnTextAndStatus) {
  os.visit.caller.NodeNumber = 2;
  const std::string text = "scores file damaged \x1b[2J at record " + std::string(40, '7');
  const std::string shown = "scores file damaged \\x1b[2J at record " + std::string(40, '7');
  try {
    ShowFailure(os.visit, text, 3);
    ADD_FAILURE() << "returned";
  } catch (const DoorExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(dir.Read("TESSRA.ERR"), "Tessera: " + shown + " ON 07-15-1996 AT 14:03:23\r\n");
  EXPECT_EQ(os.system_log.lines, std::vector<std::string>{"node 2: " + shown});
  const std::string screen = os.console.Screen().DumpText();
  EXPECT_NE(screen.find("scores file damaged \\x1b[2J at record 777...  Aborting......."), std::string::npos) << screen;
}

}  // namespace
