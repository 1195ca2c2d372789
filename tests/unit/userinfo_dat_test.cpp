// USERINFO.DAT read after its DOOR.SYS and written back alone, in 19 lines.
#include "drop_file_fixture.h"
#include "framework/core/door_exit.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// Runs each test on a USERINFO.DAT in the temporary directory; DropFilePath already points there,
// so only a test that reads another file first has to change it.
struct UserinfoDatTest : DropFileTest {
  std::string path;
  void SetUp() override {
    DropFileTest::SetUp();
    path = dir.File("USERINFO.DAT");
    os.visit.setup.DropFilePath = path;
  }
  void WriteBack(std::int16_t minutes_left_now) {
    os.visit.caller.MinutesRemaining = minutes_left_now;
    os.visit.caller.MinutesUsed = 12;
    WriteUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
  }
  std::vector<std::string> WrittenLines() const { return HostLines(dir.Read("USERINFO.DAT")); }
};

TEST_F(UserinfoDatTest, HostsPairReadsAndOnlyUserinfoComesBack) {
  CopySample("e2e/userinfo-with-doorsys", "DOOR.SYS");
  CopySample("e2e/userinfo-with-doorsys", "USERINFO.DAT");
  // Both files are kept as the host left them, since DOOR.SYS must come back byte for byte
  // although it was read as well.
  const std::string door_sys = dir.Read("DOOR.SYS");
  const std::string userinfo = dir.Read("USERINFO.DAT");

  // As start-up does it: DOOR.SYS first, then the USERINFO.DAT beside it.
  os.visit.setup.DropFilePath = dir.File("DOOR.SYS");
  // The order matters: the second read overwrites what USERINFO.DAT has lines for and keeps the
  // rest of DOOR.SYS, such as the port rate.
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  os.visit.setup.DropFilePath = path;
  ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DropFileKind, kUserinfoDatKind);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
  EXPECT_EQ(os.visit.caller.BaudText, "28800");
  EXPECT_EQ(os.visit.caller.DteRateText, "57600");  // DOOR.SYS values the USERINFO.DAT has no line for stay
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.AnsiNgText, "Y");
  EXPECT_NE(os.visit.caller.ErrorCorrecting, 0);
  EXPECT_EQ(os.visit.caller.CallTime, "08:52");
  // 8 * 60 + 52 = 532 minutes after midnight.
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 532);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.AliasName, "TIDEWATER");

  WriteBack(20);
  // The host's 18 lines gain an empty line 19; only the minutes change.
  auto expected = HostLines(userinfo);
  expected[7] = "20";
  expected.push_back("");
  EXPECT_EQ(WrittenLines(), expected);
  // 12 characters of name and the two of the line end make 14, which shows that a CR LF file keeps
  // its CR LF.
  EXPECT_EQ(dir.Read("USERINFO.DAT").substr(0, 14), "Morgan Reyes\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), door_sys);
  // A temporary or backup file left behind by the write would show up here.
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"DOOR.SYS", "USERINFO.DAT"}));
}

TEST_F(UserinfoDatTest, EveryLineGoesBackWhereItCameFrom) {
  const std::vector<std::string> lines = {"Ann Caller", "38400", "kept 3",     "N",  "N",     " 9:05 01/02/25",
                                          "kept 7",     "45",    "kept 9",     "-2", "32767", "kept 12",
                                          "1.5",        "kept 14", "alias",    "kept 16", "70000", "-70000",
                                          "  01/01/25  ", "extra 20"};
  dir.Write("USERINFO.DAT", LfText(lines));
  ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_FALSE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.CallTime, "9:05");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 545);
  EXPECT_EQ(os.visit.caller.LastNewFilesScan, "01/01/25");
  WriteBack(44);
  const std::vector<std::string> expected = {"Ann Caller", "38400", "kept 3",  "N",      "N",       "9:05 01/02/25",
                                             "kept 7",     "44",    "kept 9",  "-2",     "32767",   "kept 12",
                                             "2",          "kept 14", "alias", "kept 16", "70000",  "-70000",
                                             "01/01/25",   "extra 20"};
  EXPECT_EQ(WrittenLines(), expected);
  EXPECT_EQ(dir.Read("USERINFO.DAT").find('\r'), std::string::npos);  // LF-only stays LF-only
}

TEST_F(UserinfoDatTest, ShortFileComesBackWithAll19Lines) {
  dir.Write("USERINFO.DAT", "Ann Caller\r\n2400\r\nkept\r\n");
  ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.CallTime, "");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 0);
  WriteBack(10);
  const std::vector<std::string> expected = {"Ann Caller", "2400", "kept", "", "N", "", "", "10", "", "0",
                                             "0",          "",     "0",    "", "",  "", "0", "0", ""};
  EXPECT_EQ(WrittenLines(), expected);
}

TEST_F(UserinfoDatTest, NumberTooLargeForItsLineIsOverflowAndChangesNothing) {
  for (const auto& [line, text] : std::vector<std::pair<int, std::string>>{
           {8, "40000"}, {10, "32768"}, {13, "-40000"}, {17, "2147483648"}}) {
    SCOPED_TRACE(line);
    // A "1" is a valid number, so no line but the changed one can raise the overflow.
    std::vector<std::string> lines(19, "1");
    lines[static_cast<std::size_t>(line - 1)] = text;
    const std::string bytes = CrLfText(lines);
    dir.Write("USERINFO.DAT", bytes);
    try {
      ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
      ADD_FAILURE() << "no error";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, errnum::kOverflow);
    }
    EXPECT_EQ(dir.Read("USERINFO.DAT"), bytes);
  }
}

TEST_F(UserinfoDatTest, MissingFileIsError53AtLocation75) {
  ExpectDoorError([&] { ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, 75);
}

}  // namespace
