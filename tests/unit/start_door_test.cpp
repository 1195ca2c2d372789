// Start-up with the fake platform: the command line, the configuration file and the way the
// caller's port is opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/core/visit_clock.h"
#include "framework/lifecycle/start_door.h"
#include "framework/core/error_trap.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// Twenty lines of a DOOR.SYS, every one ended by CR LF. Tests edit copies by position and text:
// the port name is the first five bytes, and "Morgan Reyes" occurs once. A change to either, or to
// the number of lines, breaks the tests that build on them.
const char* const kDoorSys =
    "COM1:\r\n38400\r\n8\r\n4\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nMorgan Reyes\r\nTacoma, WA\r\n\r\n\r\nsecret\r\n55\r\n"
    "203\r\n11/02/24\r\n1380\r\n23\r\nGR\r\n";

// The short file names in the tests are relative and resolve inside the temporary directory.
// Members are built in the order written, so dir must stand before in_dir, which takes its path,
// and in_dir is destroyed first.
struct StartDoorTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  InDirectory in_dir{dir.path};
  void SetUp() override {
    os.visit.setup.ProgramName = "Harrumph";
    os.visit.setup.ProgramVersion = "v1.0";
    os.visit.clock.InactivityTimeout = 300;
  }
  // The environment belongs to the whole process, so a value left by one test would reach the
  // next. TearDown also runs after a failed assertion, which a call at the end of the test body
  // would not survive.
  void TearDown() override { ::unsetenv("PCBDIR"); }
  std::string Screen() { return os.console.Screen().DumpText(); }
};

TEST_F(StartDoorTest, LocalRunSetsItsValuesAndOpensNoPort) {
  StartDoor(os.visit, ReadCommandLine({"local"}));
  EXPECT_TRUE(os.visit.caller.LocalMode);
  EXPECT_EQ(os.visit.caller.UserName, "SysOp");
  EXPECT_EQ(os.visit.caller.UserFirstName, "SysOp");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 999);
  // The call time is the fake clock's own 14:03, so no minute has been used and all 999 remain.
  EXPECT_EQ(MinutesRemainingNow(os.visit), 999);
  EXPECT_EQ(os.visit.caller.BbsName, "Local");
  EXPECT_EQ(os.visit.caller.CallTime, "14:03");
  // 14 * 60 + 3 = 843, the same moment as the text above, counted from midnight.
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "071596");
  EXPECT_TRUE(os.visit.caller.AnsiMode);
  EXPECT_EQ(os.visit.caller.DropFileKind, kNoDropFile);
  EXPECT_TRUE(os.kit.opens.empty());
  EXPECT_NE(Screen().find("1 (LOCAL) SysOp"), std::string::npos);
}

TEST_F(StartDoorTest, ConfigurationWithLfLinesAndADirectPort) {
  dir.Write("door.sys", kDoorSys);
  // The lines end in LF alone, and the sysop's first name has blanks on both sides. The full name
  // expected below, "Kim Operator" with a single blank, holds only if both the line ends and those
  // blanks are dropped.
  dir.Write("door.cfg", "door.sys\nHarbor Lights BBS\n  Kim \nOperator\n");
  StartDoor(os.visit, ReadCommandLine({"door.cfg", "/7"}));
  EXPECT_EQ(os.visit.setup.DropFilePath, "door.sys");  // as written: the spelling tried first
  EXPECT_EQ(os.visit.caller.BbsName, "Harbor Lights BBS");
  EXPECT_EQ(os.visit.caller.SysopFullName, "Kim Operator");
  EXPECT_EQ(os.visit.caller.UserFirstName, "Morgan");
  EXPECT_FALSE(os.visit.caller.LocalMode);
  // ASSERT stops the test here when nothing was opened; the lines below would otherwise index an
  // empty list.
  ASSERT_EQ(os.kit.opens.size(), 1u);
  EXPECT_EQ(os.kit.opens[0].port, 1);
  EXPECT_EQ(os.kit.opens[0].word_in, 7);
  EXPECT_EQ(os.kit.opens[0].fossil, 0);
  EXPECT_TRUE(os.kit.event_enabled);
}

// Every path is tried as the sysop or host wrote it before any other letter case: where both
// spellings exist, the written one is the file read.
TEST_F(StartDoorTest, PathsAreTriedAsWrittenFirst) {
  std::string other = kDoorSys;
  // Both names are 12 characters long, so the two drop files differ in the caller's name alone.
  other.replace(other.find("Morgan Reyes"), 12, "Other Caller");
  dir.Write("door.sys", kDoorSys);
  dir.Write("DOOR.SYS", other);
  dir.Write("door.cfg", "door.sys\r\nHarbor Lights BBS\r\nKim\r\nOperator\r\n");
  // Each step has its own witness: the BBS name tells which configuration file was read, the
  // caller's name which drop file. Choosing the right configuration but the wrong drop file would
  // give "Harbor Lights BBS" with "Other Caller".
  dir.Write("DOOR.CFG", "DOOR.SYS\r\nOther BBS\r\nKim\r\nOperator\r\n");
  StartDoor(os.visit, ReadCommandLine({"door.cfg", "/7"}));
  EXPECT_EQ(os.visit.caller.BbsName, "Harbor Lights BBS");
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
}

TEST_F(StartDoorTest, EnvironmentTokensInTheDropFilePath) {
  ::setenv("PCBDIR", (dir.path.string() + "/node4/").c_str(), 1);
  std::filesystem::create_directory(dir.path / "node4");
  dir.Write("node4/DOOR.SYS", "LOCAL\r\n");
  // The token is in lower case while the variable is PCBDIR, so the lookup must ignore case. The
  // variable's value already ends in a slash, so the file name follows the token directly.
  dir.Write("door.cfg", "%pcbdir%door.sys\r\nBoard\r\nKim\r\nOperator\r\n");
  StartDoor(os.visit, ReadCommandLine({"door.cfg"}));
  // The stored path keeps the configuration's lower-case spelling, although the file on disk is
  // DOOR.SYS.
  EXPECT_EQ(os.visit.setup.DropFilePath, dir.path.string() + "/node4/door.sys");
  EXPECT_TRUE(os.visit.caller.LocalMode);  // the drop file, found in its own letter case, said so: no port
  EXPECT_TRUE(os.kit.opens.empty());
}

TEST_F(StartDoorTest, LocalLogonUnderFdIsPlayedOnTheCallersLine) {
  struct Case {
    const char* name;
    const char* line_one;
    std::vector<std::string> arguments;
    std::int16_t local_mode;
    int fossil_opens;  // opens through standard input and output
    int logons;        // times the door's own terminal was offered as console
  };
  // With /FD the session counts as remote even where the drop file or the command line says LOCAL.
  // Without it, a local drop file offers the door's terminal once, while a LOCAL command line does
  // not offer it at all.
  const Case cases[] = {
      {"COM0: with /FD", "COM0:", {"door.cfg", "/FD"}, 0, 1, 0},
      {"LOCAL with /FD", "LOCAL", {"door.cfg", "/FD"}, 0, 1, 0},
      {"COM0: without /FD", "COM0:", {"door.cfg"}, 1, 0, 1},
      {"a LOCAL command line with /FD", "COM1:", {"LOCAL", "/FD"}, 0, 1, 0},
      {"a LOCAL command line", "COM1:", {"LOCAL"}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    // gtest runs SetUp once for each test, not for each row, so the program's name, version and
    // timeout are set again on the new visit.
    SetUp();
    os.kit.opens.clear();
    int local_logons = 0;
    // The hook is installed after FreshVisit because it lives in the visit. It counts in a
    // variable of this round, so it must not be called once the round is over.
    os.visit.os.local_logon = [&local_logons] {
      ++local_logons;
      return true;
    };
    std::string door_sys = kDoorSys;
    // "COM1:", "COM0:" and "LOCAL" are all five characters, so only the first line changes and the
    // line end after it stays.
    door_sys.replace(0, 5, c.line_one);
    dir.Write("DOOR.SYS", door_sys);
    dir.Write("door.cfg", "DOOR.SYS\r\nBoard\r\nKim\r\nOperator\r\n");
    StartDoor(os.visit, ReadCommandLine(c.arguments));
    EXPECT_EQ(os.visit.caller.LocalMode, c.local_mode);
    EXPECT_EQ(static_cast<int>(os.kit.opens.size()), c.fossil_opens);
    // With no opens this loop checks nothing; the count above is what covers those rows.
    for (const auto& open : os.kit.opens) {
      EXPECT_EQ(open.fossil, 1);
      EXPECT_GE(open.port, 1);  // port 0 would open nothing
    }
    EXPECT_EQ(local_logons, c.logons);
    os.kit.ClosePort();
  }
}

TEST_F(StartDoorTest, FossilThatDoesNotAnswerEndsWithTheFarewell) {
  dir.Write("DOOR.SYS", kDoorSys);
  dir.Write("door.cfg", "DOOR.SYS\r\nBoard\r\nKim\r\nOperator\r\n");
  os.kit.fossil_answer = 0;
  EXPECT_THROW(StartDoor(os.visit, ReadCommandLine({"door.cfg", "/fd"})), DoorExit);
  EXPECT_TRUE(os.visit.setup.UseFossil);
  // at() throws if no open was recorded, where an index would read past the end of the list.
  EXPECT_EQ(os.kit.opens.at(0).fossil, 1);
  EXPECT_NE(Screen().find("Fossil driver not initialized!"), std::string::npos);
  // The pause before leaving is five delay units, counted by the fake clock, so the test does not
  // wait for it.
  EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(5));
  EXPECT_NE(dir.Read("DOOR.SYS").find("Morgan Reyes"), std::string::npos);  // written back
}

TEST_F(StartDoorTest, TheCallersConnectionReachesTheKitBeforeItOpens) {
  struct Case {
    const char* name;
    const char* drop_name;
    std::string drop;
    std::vector<std::string> words;
    // The descriptor and whether the line speaks telnet. A DOOR32.SYS starting 2, 7 gives {7,
    // true} and one starting 1, 4 gives {4, false}. No descriptor means standard input and output,
    // or a plain port as in the last row.
    std::pair<std::optional<int>, bool> connection;
    std::int16_t fossil;
  } cases[] = {
      {"DOOR32.SYS socket", "DOOR32.SYS", "2\r\n7\r\n38400\r\nHost 1.0\r\n3\r\nMorgan Reyes\r\nmr\r\n", {"door.cfg"},
       {7, true}, 0},
      {"DOOR32.SYS tty", "DOOR32.SYS", "1\r\n4\r\n", {"door.cfg"}, {4, false}, 0},
      {"DOOR32.SYS under /FD is standard input and output", "DOOR32.SYS", "2\r\n-1\r\n", {"door.cfg", "/FD"},
       {std::nullopt, false}, 1},
      {"DOOR32.SYS under /TELNET", "DOOR32.SYS", "1\r\n7\r\n", {"door.cfg", "/TELNET"}, {std::nullopt, true}, 1},
      {"/TELNET is the connection on standard input and output", "DOOR.SYS", kDoorSys, {"door.cfg", "/Telnet"},
       {std::nullopt, true}, 1},
      {"plain /FD", "DOOR.SYS", kDoorSys, {"door.cfg", "/FD"}, {std::nullopt, false}, 1},
      {"not a whole word", "DOOR.SYS", kDoorSys, {"door.cfg", "/TELNETX"}, {std::nullopt, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    os.kit.opens.clear();
    dir.Write(c.drop_name, c.drop);
    dir.Write("door.cfg", std::string(c.drop_name) + "\r\nBoard\r\nKim\r\nOperator\r\n");
    StartDoor(os.visit, ReadCommandLine(c.words));
    EXPECT_FALSE(os.visit.caller.LocalMode);
    EXPECT_EQ(os.kit.connection, c.connection);
    ASSERT_EQ(os.kit.opens.size(), 1u);
    EXPECT_EQ(os.kit.opens[0].fossil, c.fossil);
    // DOOR32.SYS names no COM port, yet the open must still carry a port number of at least 1.
    EXPECT_GE(os.kit.opens[0].port, 1);
  }
}

TEST_F(StartDoorTest, StartUpErrorsEndTheProgram) {
  EXPECT_THROW(StartDoor(os.visit, ReadCommandLine({})), DoorExit);
  EXPECT_NE(Screen().find("No Configuration file has been specified!"), std::string::npos);

  dir.Write("door.cfg", "C:\\BBS\\CALLER.TXT\r\nBoard\r\nKim\r\nOperator\r\n");
  EXPECT_THROW(StartDoor(os.visit, ReadCommandLine({"door.cfg"})), DoorExit);
  // Only the end of the message is looked for on the screen; the log test below compares the whole
  // text.
  EXPECT_NE(Screen().find("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"), std::string::npos);

  // One line short: the sysop's last name is missing. This and a missing file raise DoorError,
  // where the two cases above end in DoorExit.
  dir.Write("short.cfg", "DOOR.SYS\r\nBoard\r\nKim\r\n");
  EXPECT_THROW(StartDoor(os.visit, ReadCommandLine({"short.cfg"})), DoorError);
  EXPECT_THROW(StartDoor(os.visit, ReadCommandLine({"missing.cfg"})), DoorError);
}

TEST_F(StartDoorTest, StartUpTextsAreLoggedAsOneLineEach) {
  dir.Write("DOOR.SYS", kDoorSys);
  dir.Write("door.cfg", "DOOR.SYS\r\nBoard\r\nKim\r\nOperator\r\n");
  dir.Write("unknown.cfg", "C:\\BBS\\CALLER.TXT\r\nBoard\r\nKim\r\nOperator\r\n");
  // Set once for all rows, but it matters only to the last, since the first two end before a port
  // is opened.
  os.kit.fossil_answer = 0;
  struct Case { std::vector<std::string> args; std::string text; } cases[] = {
      {{}, "No Configuration file has been specified!"},
      {{"unknown.cfg"},
       "Configuration error!  You must specify the path to one of the following: USERS.SYS, PCBOARD.SYS, "
       "DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"},
      {{"door.cfg", "/fd"}, "Fossil driver not initialized!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    os.FreshVisit();
    os.system_log.lines.clear();
    // The log is a file in the test's directory, which all rows share. Without the removal the
    // count of one line end below would fail from the second row on. Removing a file that does not
    // exist is no error.
    std::filesystem::remove(dir.File("TESSRA.ERR"));
    EXPECT_THROW(StartDoor(os.visit, ReadCommandLine(c.args)), DoorExit);
    // Only the first six characters of the time are compared, and the log is checked as a prefix,
    // so what follows on the line is left open.
    std::string line = "Tessera: " + c.text + " ON 07-15-1996 AT " + os.clock.TimeText().substr(0, 6);
    const std::string log = dir.Read("TESSRA.ERR");
    EXPECT_EQ(log.substr(0, line.size()), line);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    ASSERT_EQ(os.system_log.lines.size(), 1u);
    // The node is known once the drop file has been read. The system log has the line standard
    // error gets, naming the file concerned (none before a configuration file is named).
    std::string node = os.visit.caller.NodeNumber > 0 ? "node " + std::to_string(os.visit.caller.NodeNumber) + ": " : "";
    const std::string file = FailingFile(os.visit);
    // The expected line is the node, the file and the text, each of the first two followed by a
    // colon and a blank and left out when not known.
    EXPECT_EQ(os.system_log.lines[0], node + (file.empty() ? "" : file + ": ") + c.text);
  }
}

TEST_F(StartDoorTest, DropFileNamesPickTheirReaders) {
  struct Case { const char* path; std::int16_t kind; } cases[] = {
      {"C:\\BBS\\PCBOARD.SYS", kPcboardSysKind},
      {"USERS.SYS", kUsersSysKind},
      {"C:\\BBS\\MYDOOR.SYS", kDoorSysKind},
      {"CALLINFO.BBS", kCallinfoBbsKind},
      {"C:\\BBS\\DORINFO1.DEF", kDorinfoDefKind},
      {"SFDOORS.DAT", kSfdoorsDatKind},
      {"GTUSER.BBS", kGtuserBbsKind},
      {"TRIBBS.SYS", kTribbsSysKind},
      {"USERINFO.DAT", kDoorSysKind},  // DOOR.SYS beside it is read first, and it is missing
      {"C:\\DOORS\\door32.sys", kDoor32SysKind},
      {"/opt/wwiv/e/1/temp/chain.txt", kChainTxtKind},
  };
  for (const auto& c : cases) {
    os.FreshVisit();
    dir.Write("door.cfg", std::string(c.path) + "\r\nBoard\r\nKim\r\nOperator\r\n");
    // No drop file of these names was written, so a start may well end in either exception. That
    // is accepted here, while any other exception still fails the test.
    try {
      StartDoor(os.visit, ReadCommandLine({"door.cfg"}));
    } catch (const DoorExit&) {
    } catch (const DoorError&) {
    }
    // The kind has to be set from the name before the file is read, or a failed read would leave
    // it unset. MYDOOR.SYS shows that the end of the name is enough, door32.sys that its letter
    // case does not matter.
    EXPECT_EQ(os.visit.caller.DropFileKind, c.kind) << c.path;
  }
}

// Hosts name the node's drop file on the door's command line: it is read as line 1 of a
// configuration file would name it, with the BBS's and sysop's names the file's own or none.
TEST_F(StartDoorTest, ADropFileOnTheCommandLineIsTheDropFile) {
  std::string door_sys = kDoorSys;  // lines 21 to 34 empty, the sysop's name on line 35
  for (int line = 21; line <= 34; ++line) door_sys += "\r\n";
  door_sys += "Kim Operator\r\n";
  const struct {
    const char* name;
    std::string bytes;
    std::int16_t kind;
    const char* bbs;
    const char* sysop_first;
    const char* sysop_last;
  } cases[] = {
      {"door.sys", door_sys,
       kDoorSysKind, "", "Kim", "Operator"},
      {"DORINFO1.DEF", "HARBOR LIGHTS\r\nKIM\r\nOPERATOR\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nMorgan\r\nReyes\r\n", kDorinfoDefKind,
       "HARBOR LIGHTS", "KIM", "OPERATOR"},
      {"door32.sys", "0\r\n0\r\n0\r\nHost BBS 2.1\r\n17\r\nMorgan Reyes\r\n", kDoor32SysKind, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    // Every row uses the same directory; creating it again does nothing and raises no error.
    std::filesystem::create_directories(dir.path / "node1");
    dir.Write(std::string("node1/") + c.name, c.bytes);
    StartDoor(os.visit, ReadCommandLine({(dir.path / "node1" / c.name).string(), "/FD"}));
    EXPECT_EQ(os.visit.caller.DropFileKind, c.kind);
    EXPECT_EQ(os.visit.caller.BbsName, c.bbs);
    EXPECT_EQ(os.visit.caller.SysopFirstName, c.sysop_first);
    EXPECT_EQ(os.visit.caller.SysopLastName, c.sysop_last);
    EXPECT_EQ(os.visit.caller.UserFirstName, "Morgan") << os.visit.caller.UserName;
  }
  // Any other name is still a configuration file, read as one.
  os.FreshVisit();
  dir.Write("node1/DOOR.SYS", kDoorSys);
  dir.Write("node1.cfg", "node1/DOOR.SYS\r\nBoard\r\nPat\r\nSysop\r\n");
  StartDoor(os.visit, ReadCommandLine({"node1.cfg", "/FD"}));
  EXPECT_EQ(os.visit.caller.DropFileKind, kDoorSysKind);
  EXPECT_EQ(os.visit.caller.BbsName, "Board");
  EXPECT_EQ(os.visit.caller.SysopFullName, "Pat Sysop");
}

}  // namespace
