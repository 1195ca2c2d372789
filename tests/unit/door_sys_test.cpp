// DOOR.SYS read and written back: hosts' own files, the line rules, the short shapes and bad files.
#include <functional>
#include <random>

#include "drop_file_fixture.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// A full 52-line DOOR.SYS of a modem caller, numbers and texts on every line.
std::vector<std::string> FullDoorSys() {
  return {"COM2:",        "38400",       "8",        "4",        "57600",          "Y",
          "N",            "Y",           "N",        "Ann Caller", "Springfield",  "555-0100",
          "555-0101",     "secret-word", "55",       "203",      "11/02/24",       "1380",
          "23",           "GR",          "24",       "N",        "1,2,3",          "7",
          "06/30/25",     "3",           "Z",        "9",        "41",             "100",
          "25600",        "06/17/79",    "C:\\BBS\\", "C:\\GEN\\", "Sys Op",        "Alias",
          "04:00",        "Y",           "N",        "Y",        "7",              "15",
          "11/02/24",     "08:52",       "21:16",    "999",      "2",              "1840",
          "7712",         "A comment",   "37",       "64"};
}

struct DoorSysTest : DropFileTest {
  // Kept here because tests that start a fresh visit inside a loop have to set the visit's path
  // again.
  std::string path;
  void SetUp() override {
    DropFileTest::SetUp();
    path = dir.File("DOOR.SYS");
    os.visit.setup.DropFilePath = path;
  }
  void WriteDropFile(const std::string& bytes) const { dir.Write("DOOR.SYS", bytes); }
  // Start-up and the guard set these between the reader and the writer.
  void VisitOf(std::int16_t minutes_left_now) {
    os.visit.caller.MinutesRemaining = minutes_left_now;
    os.visit.caller.MinutesUsed = 12;
  }
  std::vector<std::string> WrittenLines() const { return HostLines(dir.Read("DOOR.SYS")); }
  // 0 stands for a read that went through. The junk test accepts it beside two error numbers; an
  // exception other than DoorError escapes and fails the test.
  std::int16_t ReadError() {
    try {
      ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    } catch (const DoorError& e) {
      return e.number;
    }
    return 0;
  }
};

struct SampleCase {
  const char* folder;
  const char* name;
  // Lines not listed here must come back exactly as the host wrote them.
  std::vector<std::pair<int, std::string>> changed;  // line and what it holds after write-back
};

TEST_F(DoorSysTest, HostsFilesComeBackChangedOnlyWhereTheDoorChangesThem) {
  const SampleCase samples[] = {
      {"e2e/door-sys-crlf", "DOOR.SYS", {{17, "11-02-24"}, {19, "20"}}},
      {"e2e/door-sys-lf", "DOOR.SYS", {{17, "11-02-24"}, {19, "20"}}},
      {"e2e/door-sys-lower-case", "door.sys", {{17, "11-02-24"}, {19, "20"}}},
      {"e2e/userinfo-with-doorsys", "DOOR.SYS", {{17, "11-02-24"}, {19, "20"}}},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.folder);
    // The samples differ in the case of their names. On Linux a DOOR.SYS left from the last round
    // would sit beside the new door.sys, and the lookup and the check for a single file would both
    // be upset.
    for (const auto& name : DirectoryNames()) std::filesystem::remove(dir.path / name);
    os.FreshVisit();
    // Start-up capitalises the path; the file layer finds a host's lower-case name.
    os.visit.setup.DropFilePath = dir.File("DOOR.SYS");
    CopySample(sample.folder, sample.name);
    // Taken before the write-back, which replaces the contents under the same name.
    const std::string original = dir.Read(sample.name);

    ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    EXPECT_EQ(os.visit.caller.DropFileKind, kDoorSysKind);
    EXPECT_EQ(os.visit.caller.ComPort, 1);
    EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
    EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
    EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
    EXPECT_EQ(os.visit.caller.NodeNumber, 4);
    EXPECT_TRUE(os.visit.caller.GraphicsCapable);
    EXPECT_EQ(os.visit.caller.LastDateCalled, "11-02-24");
    EXPECT_EQ(os.visit.caller.CallTimeMinutes, HostLines(original)[43] == "09:04" ? 544 : 532);
    VisitOf(20);
    WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);

    std::string written = dir.Read(sample.name);
    auto expected = HostLines(original);
    for (const auto& [line, text] : sample.changed) expected[static_cast<std::size_t>(line - 1)] = text;
    // Compares the whole list, so a line added, lost or altered outside the expected changes fails
    // here.
    EXPECT_EQ(HostLines(written), expected);
    // Same line ends as the host wrote, and no second file beside the host's.
    EXPECT_EQ(written.find('\r') == std::string::npos, original.find('\r') == std::string::npos);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{sample.name});
  }
}

struct LineCase {
  const char* name;
  std::vector<std::pair<int, std::string>> lines;    // put into the full file before reading
  std::function<void()> check;                       // on the session after reading
  std::vector<std::pair<int, std::string>> written;  // lines after write-back
};

// One row for each rule: the lines go into the full file, the check looks at the session after the
// read, and the last list gives what the writer must put out. Both halves matter, as some rules
// show only in the file, such as the four-digit year that is cut to two.
TEST_F(DoorSysTest, LineRules) {
  // Numbers are written from their value, so " 08 " comes back as "8" and "0203" as "203". Halves
  // go to the even neighbour: 10.5 gives 10 and 11.5 gives 12. Port texts such as "1" and "COM3"
  // keep the host's form, but "local" becomes "COM0:". An empty date stays empty, while an empty
  // call time is filled from the clock.
  const LineCase cases[] = {
      {"local port line",
       {{1, "local"}},
       [&] {
         EXPECT_EQ(os.visit.caller.ComPortText, "COM0:");
         EXPECT_EQ(os.visit.caller.ComPort, 0);
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_EQ(os.visit.caller.RawBaudText, "38400");
       },
       {{1, "COM0:"}, {2, "38400"}}},
      {"port 0 runs locally", {{1, "COM0:"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); }, {{1, "COM0:"}}},
      {"second port",
       {{1, "COM2:"}},
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 2);
         EXPECT_EQ(os.visit.caller.BaudText, "38400");
       },
       {{1, "COM2:"}}},
      {"bare port number", {{1, "1"}}, [&] { EXPECT_EQ(os.visit.caller.ComPort, 1); }, {{1, "1"}}},
      {"port without colon", {{1, "COM3"}}, [&] { EXPECT_EQ(os.visit.caller.ComPort, 3); }, {{1, "COM3"}}},
      {"lower-case y is no", {{6, "y"}}, [&] { EXPECT_FALSE(os.visit.caller.LocalDisplay); }, {{6, "N"}}},
      {"flags", {{7, "Y"}, {9, "Y "}},
       [&] {
         EXPECT_TRUE(os.visit.caller.PrinterOn);
         EXPECT_TRUE(os.visit.caller.CallerAlarm);
         EXPECT_TRUE(os.visit.caller.PageBell);
       },
       {{6, "Y"}, {7, "Y"}, {8, "Y"}, {9, "Y"}}},
      {"graphics upper-cased", {{20, "gr"}}, [&] { EXPECT_TRUE(os.visit.caller.GraphicsCapable); }, {{20, "GR"}}},
      {"rip is graphics", {{20, "rip"}}, [&] { EXPECT_TRUE(os.visit.caller.GraphicsCapable); }, {{20, "RIP"}}},
      {"no graphics", {{20, "NG"}}, [&] { EXPECT_FALSE(os.visit.caller.GraphicsCapable); }, {{20, "NG"}}},
      {"slashed date", {{17, "01/15/95"}}, [&] { EXPECT_EQ(os.visit.caller.LastDateCalled, "01-15-95"); }, {{17, "01-15-95"}}},
      {"four-digit year", {{17, "01-15-1995"}}, [] {}, {{17, "01-15-95"}}},
      {"empty date stays empty", {{17, ""}}, [] {}, {{17, ""}}},
      {"half goes to even", {{15, "10.5"}}, [&] { EXPECT_EQ(os.visit.caller.SecurityLevel, 10); }, {{15, "10"}}},
      {"half goes to even upward", {{15, "11.5"}}, [&] { EXPECT_EQ(os.visit.caller.SecurityLevel, 12); }, {{15, "12"}}},
      {"32-bit level", {{15, "100000"}}, [] {}, {{15, "100000"}}},
      {"blanks and leading zeros", {{3, " 08 "}, {16, "0203"}}, [&] {}, {{3, "8"}, {16, "203"}}},
      {"empty call time is the clock's",
       {{44, ""}},
       [&] {
         EXPECT_EQ(os.visit.caller.CallTime, "14:03");
         EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);
       },
       {{44, "14:03"}}},
      {"call time", {{44, "23:59"}}, [&] { EXPECT_EQ(os.visit.caller.CallTimeMinutes, 1439); }, {{44, "23:59"}}},
      {"one-digit hour", {{44, "9:04"}}, [&] { EXPECT_EQ(os.visit.caller.CallTimeMinutes, 544); }, {{44, "9:04"}}},
      {"error correction", {{38, "Y"}}, [&] { EXPECT_NE(os.visit.caller.ErrorCorrecting, 0); }, {{38, "Y"}}},
      {"no error correction", {{38, "MNP"}}, [&] { EXPECT_FALSE(os.visit.caller.ErrorCorrecting); }, {{38, "N"}}},
      {"kept texts", {{18, " 1380 "}, {24, "  7"}, {40, "N"}}, [] {}, {{18, "1380"}, {24, "7"}, {40, "N"}}},
      {"password carried back", {{14, "p4ss word"}}, [] {}, {{14, "p4ss word"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    os.visit.setup.DropFilePath = path;
    auto lines = FullDoorSys();
    // Replaces lines within the 52 and does not grow the list, so a row's line numbers must lie
    // between 1 and 52.
    for (const auto& [n, text] : c.lines) lines[static_cast<std::size_t>(n - 1)] = text;
    WriteDropFile(CrLfText(lines));
    ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    c.check();
    VisitOf(23);
    WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    auto written = WrittenLines();
    // Must stop the test on failure, since the loop below indexes into the list.
    ASSERT_EQ(written.size(), 52u);
    for (const auto& [n, text] : c.written) EXPECT_EQ(written[static_cast<std::size_t>(n - 1)], text) << "line " << n;
  }
}

TEST_F(DoorSysTest, MinutesLeftNowGoOnLine19) {
  WriteDropFile(CrLfText(FullDoorSys()));
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  // Zero minutes must be written as "0" and not be taken for a value that was left unset.
  VisitOf(0);
  WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(WrittenLines()[18], "0");
}

TEST_F(DoorSysTest, CarrierLossWritesTheVisitBack) {
  WriteDropFile(CrLfText(FullDoorSys()));
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  // The file's call time is 08:52, hours before the test clock's 14:03. Both starting points are
  // moved to six minutes ago, 843 - 6 = 837, so that exactly six minutes count as used.
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = static_cast<std::int16_t>(os.clock.Seconds() / 60 - 6);
  std::int16_t word = 0;
  // The port is opened first, and the carrier drops on a line already in use.
  os.kit.OpenPort(2, word, {}, false);
  os.kit.carrier_lost = true;
  // The handler writes the drop file and then leaves by throwing DoorExit, so the file can be
  // looked at afterwards.
  EXPECT_THROW(HandleCarrierLoss(os.visit), DoorExit);
  const std::vector<std::string> written = WrittenLines();
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[18], "17");        // 23 minutes at the call, 6 of them used
  EXPECT_EQ(written[16], "11-02-24");  // the door's own form of the last call's date
  EXPECT_EQ(written[13], "secret-word");
}

// A host that clears its node's files at hang-up, the drop file or its whole folder: nothing is
// written back, the folder is not made again, and the log says what was gone.
TEST_F(DoorSysTest, AfterTheHangUpADropFileTheHostRemovedIsNotWrittenAgain) {
  // Both rounds use the same visit, so the path, the file and the log are set up again in each.
  for (const bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "its folder removed" : "the file removed");
    const std::filesystem::path node = dir.path / "node1";
    std::filesystem::create_directories(node);
    os.visit.setup.DropFilePath = (node / "DOOR.SYS").string();
    dir.Write("node1/DOOR.SYS", CrLfText(FullDoorSys()));
    // The session has to be filled while the file still exists; the removal comes later, as it
    // would with a host that clears up at hang-up.
    ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    std::int16_t word = 0;
    os.kit.OpenPort(2, word, {}, false);
    os.kit.carrier_lost = true;
    // Leaves this round's notice as the one counted below.
    os.system_log.notices.clear();
    std::filesystem::remove_all(whole_folder ? node : node / "DOOR.SYS");
    EXPECT_THROW(HandleCarrierLoss(os.visit), DoorExit);
    EXPECT_FALSE(std::filesystem::exists(node / "DOOR.SYS"));
    // With just the file removed the folder must survive; with the folder removed it must not come
    // back.
    EXPECT_EQ(std::filesystem::exists(node), !whole_folder);
    ASSERT_EQ(os.system_log.notices.size(), 1u);
    EXPECT_NE(os.system_log.notices[0].find("DOOR.SYS was removed by the host after the caller hung up"), std::string::npos)
        << os.system_log.notices[0];
    // A host tidying its own files is worth a notice in the system log, but it is not an error of
    // the door.
    EXPECT_EQ(ErrorLog(), "");
    // Clears the folder left by the first round; when it is already gone, remove_all does nothing.
    std::filesystem::remove_all(node);
  }
}

struct ShapeCase {
  const char* name;
  // How many lines of the full file are kept, before the extra ones are added.
  int lines_read;
  std::vector<std::pair<int, std::string>> lines;
  std::vector<std::string> extra;
  std::size_t lines_written;
};

TEST_F(DoorSysTest, WrittenShapeFollowsTheDirectoryLines) {
  const ShapeCase cases[] = {
      {"31 lines give 32", 31, {}, {}, 32},
      {"32 lines stay 32", 32, {}, {}, 32},
      {"no main directory", 52, {{33, ""}}, {}, 32},
      {"main directory only", 52, {{34, ""}}, {}, 33},
      {"full", 52, {}, {}, 52},
      {"lines past 52 kept", 52, {}, {"extra 53", "  extra 54"}, 54},
      {"extras dropped with a short shape", 52, {{33, ""}}, {"extra 53"}, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    os.visit.setup.DropFilePath = path;
    auto lines = FullDoorSys();
    for (const auto& [n, text] : c.lines) lines[static_cast<std::size_t>(n - 1)] = text;
    // Cut first and extended after, so that the extra lines follow directly on the last one kept.
    lines.resize(static_cast<std::size_t>(c.lines_read));
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    WriteDropFile(CrLfText(lines));
    ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    VisitOf(23);
    WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    auto written = WrittenLines();
    ASSERT_EQ(written.size(), c.lines_written);
    if (c.lines_read == 31) {
      EXPECT_EQ(written[31], "");
    }
    for (std::size_t i = 0; i < c.extra.size() && c.lines_written > 52; ++i) EXPECT_EQ(written[52 + i], c.extra[i]);
  }
}

TEST_F(DoorSysTest, LastLineWithoutLineEndStillCounts) {
  std::string text = CrLfText(FullDoorSys());
  // Takes off the last CR LF, leaving "64" as the end of the file.
  text.resize(text.size() - 2);
  WriteDropFile(text);
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.MessagesLeft, 64);
  VisitOf(23);
  WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  // The writer ends its last line properly even though the host had not.
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(dir.Read("DOOR.SYS").size() - 4), "64\r\n");
}

TEST_F(DoorSysTest, ShortFileReadsAsEmptyLines) {
  WriteDropFile("COM1:\r\n2400\r\n");
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.UserName, "");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 0);
  EXPECT_EQ(os.visit.caller.CallTime, "14:03");
}

TEST_F(DoorSysTest, VeryLongLinesAreCarriedWhole) {
  auto lines = FullDoorSys();
  lines[9] = std::string(1 << 19, 'n');
  lines[2] = std::string(5000, '9');  // far past any number
  WriteDropFile(CrLfText(lines));
  EXPECT_EQ(ReadError(), errnum::kOverflow);

  // The number is taken from the front of the line, so the blanks and the word after the 8 do not
  // spoil it. The same visit is read into again after the failed read above.
  lines[2] = "8" + std::string(5000, ' ') + "bits";
  WriteDropFile(CrLfText(lines));
  ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DataBits, 8);
  EXPECT_EQ(os.visit.caller.UserName.size(), 1u << 19);
  VisitOf(23);
  WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(WrittenLines()[9], lines[9]);
}

struct BadFileCase {
  const char* name;
  std::vector<std::pair<int, std::string>> lines;
  std::int16_t error;
};

TEST_F(DoorSysTest, BadFilesFailWithTheirErrorAndLeaveTheFileAlone) {
  // The overflow rows lie outside their fields: 40000 is above 32767, -40000 below -32768, and
  // 2147483648 is one more than 32 signed bits hold. Port lines give an illegal function call
  // instead, even "COM99999:" with its oversized number.
  const BadFileCase cases[] = {
      {"node too large", {{4, "40000"}}, errnum::kOverflow},
      {"negative minutes too large", {{19, "-40000"}}, errnum::kOverflow},
      {"level past 32 bits", {{15, "3000000000"}}, errnum::kOverflow},
      {"uploads past 32 bits", {{28, "2147483648"}}, errnum::kOverflow},
      {"short port line", {{1, "C1"}}, errnum::kIllegalFunctionCall},
      {"empty port line", {{1, ""}}, errnum::kIllegalFunctionCall},
      // Neither a port nor the host's local logon: never taken for a caller at the keyboard.
      {"port above 15", {{1, "COM16:"}}, errnum::kIllegalFunctionCall},
      {"a word", {{1, "TELNET"}}, errnum::kIllegalFunctionCall},
      {"port number too large", {{1, "COM99999:"}}, errnum::kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    os.visit.setup.DropFilePath = path;
    auto lines = FullDoorSys();
    for (const auto& [n, text] : c.lines) lines[static_cast<std::size_t>(n - 1)] = text;
    const std::string bytes = CrLfText(lines);
    WriteDropFile(bytes);
    EXPECT_EQ(ReadError(), c.error);
    // A failed read must leave the host's bytes as they were, so that the host can still use its
    // file.
    EXPECT_EQ(dir.Read("DOOR.SYS"), bytes);
  }
}

TEST_F(DoorSysTest, BinaryJunkIsReadOrRefusedWithoutHarm) {
  // A fixed seed gives the same bytes in each run, so a round that fails can be repeated by its
  // number.
  std::mt19937 random(1996);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    os.FreshVisit();
    os.visit.setup.DropFilePath = path;
    // From 0 to 3999 bytes, so an empty file is possible too.
    std::string junk(static_cast<std::size_t>(random() % 4000), '\0');
    for (char& c : junk) c = static_cast<char>(random() & 0xFF);
    if (round % 2 == 0) junk = "COM1:\r\n" + junk;
    WriteDropFile(junk);
    std::int16_t error = ReadError();
    // Either the junk happens to read, or it fails with one of the two errors for bad contents;
    // any other number means that something else went wrong.
    EXPECT_TRUE(error == 0 || error == errnum::kOverflow || error == errnum::kIllegalFunctionCall) << error;
    EXPECT_EQ(dir.Read("DOOR.SYS"), junk);
  }
}

TEST_F(DoorSysTest, MissingFileIsError53AtLocation30AndWritesNothing) {
  // The fixture sets the path but writes no file. The location, 30 here and 12 for CHAIN.TXT,
  // tells which reader failed.
  ExpectDoorError([&] { ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, 30);
  // Looking for the file must not create it.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});
}

}  // namespace
