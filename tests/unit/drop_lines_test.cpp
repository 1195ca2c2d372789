// The rules every text drop file shares: line ends, blanks, extra lines, numbers, port lines,
// the existence check and a write-back that never leaves a half-written file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "drop_file_fixture.h"
#include "framework/core/door_exit.h"
#include "framework/core/number_text.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_lines.h"
#include "platform/linux/door_error.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

using DropLinesTest = DropFileTest;

// A format of three lines is read from each sample: missing lines come back empty, and the
// write-back then gives them line ends as well.
struct LineEndCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // as read, three lines
  std::string written;             // the same lines written back
};

TEST_F(DropLinesTest, ReadsEveryLineEndAndWritesBackInTheFilesOwn) {
  // A file that uses one kind of line end throughout keeps it. A mixture, or a file with no line
  // end to go by, is written with CR LF. Trimming takes blanks off both ends but leaves tabs, and
  // a closing Ctrl-Z is not taken as text.
  const LineEndCase cases[] = {
      {"cr lf", "A\r\nB\r\nC\r\n", {"A", "B", "C"}, "A\r\nB\r\nC\r\n"},
      {"lf only stays lf", "A\nB\nC\n", {"A", "B", "C"}, "A\nB\nC\n"},
      {"lone cr stays cr", "A\rB\rC\r", {"A", "B", "C"}, "A\rB\rC\r"},
      {"cr and lf mixed", "A\rB\nC\r", {"A", "B", "C"}, "A\r\nB\r\nC\r\n"},
      {"mixed", "A\r\nB\nC\r\n", {"A", "B", "C"}, "A\r\nB\r\nC\r\n"},
      {"no line end at all", "A", {"A", "", ""}, "A\r\n\r\n\r\n"},
      {"last line without an end", "A\nB\nC", {"A", "B", "C"}, "A\nB\nC\n"},
      {"empty lines inside", "A\n\nC\n", {"A", "", "C"}, "A\n\nC\n"},
      {"blanks trimmed, tabs kept", "  A  \r\n\tB \r\n C\r\n", {"A", "\tB", "C"}, "A\r\n\tB\r\nC\r\n"},
      {"trailing ctrl-z", "A\r\nB\r\n\x1a", {"A", "B", ""}, "A\r\nB\r\n\r\n"},
      {"empty file", "", {"", "", ""}, "\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading stores things in the caller record, such as the extra lines, so a case must not
    // start with what the one before left there.
    os.FreshVisit();
    std::string path = dir.Write("DROP.TXT", c.bytes);
    // 3 is the number of lines in the format; 30 is the location code that an error would carry in
    // its line field.
    auto lines = ReadDropLines(os.visit.caller, path, 3, 30);
    EXPECT_EQ(lines, c.lines);
    WriteDropLines(os.visit.caller, path, lines, 3);
    EXPECT_EQ(dir.Read("DROP.TXT"), c.written);
  }
}

TEST_F(DropLinesTest, UntrimmedReadKeepsBlanks) {
  std::string path = dir.Write("DROP.TXT", "  A  \r\n");
  // The last argument turns trimming off, for lines where blanks belong to the value.
  EXPECT_EQ(ReadDropLines(os.visit.caller, path, 1, 30, false), std::vector<std::string>{"  A  "});
}

TEST_F(DropLinesTest, LinesPastTheFormatComeBackAfterItsLastLineOnly) {
  std::string path = dir.Write("DROP.TXT", "A\nB\nC\n  extra one  \n\nlast\n");
  auto lines = ReadDropLines(os.visit.caller, path, 3, 30);
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C"}));
  // Extra lines are kept untrimmed and with their empty ones, since they go back into a file whose
  // meaning there is unknown to the reader.
  EXPECT_EQ(os.visit.caller.DropExtraLines, (std::vector<std::string>{"  extra one  ", "", "last"}));

  // The changed third line shows that the new lines are written and the stored extras follow them.
  WriteDropLines(os.visit.caller, path, {"A", "B", "c"}, 3);
  EXPECT_EQ(dir.Read("DROP.TXT"), "A\nB\nc\n  extra one  \n\nlast\n");
  // A shorter shape ends before the format's last line: the extras would land on wrong lines.
  WriteDropLines(os.visit.caller, path, {"A", "B"}, 3);
  EXPECT_EQ(dir.Read("DROP.TXT"), "A\nB\n");
}

// A line the door only carries (the caller's password) goes back as the host wrote it, in each
// format that carries one: blanks at either end, a tab and bytes that are no text included.
TEST_F(DropLinesTest, CarriedLinesGoBackByteForByte) {
  const struct {
    const char* folder;
    const char* name;
    int line;
  } formats[] = {
      {"e2e/door-sys-crlf", "DOOR.SYS", 14},
      {"e2e/callinfo-31-lines", "callinfo.bbs", 7},
      {"e2e/sfdoors-39-lines", "SFDOORS.DAT", 3},
      {"e2e/tribbs-19-lines", "TRIBBS.SYS", 3},
  };
  const std::string carried = "  pass\tword \xff\x01  ";
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    os.FreshVisit();
    const std::string path = CopySample(format.folder, format.name);
    std::vector<std::string> lines = HostLines(dir.Read(format.name));
    ASSERT_GT(lines.size(), static_cast<std::size_t>(format.line));
    lines[static_cast<std::size_t>(format.line - 1)] = carried;
    dir.Write(format.name, CrLfText(lines));
    const DropFileFormat* reader = FormatOfPath(Upper(path));
    ASSERT_NE(reader, nullptr);
    reader->read(os.visit.caller, path, {});
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
    reader->write(os.visit.caller, path);
    const std::vector<std::string> written = HostLines(dir.Read(format.name));
    ASSERT_GT(written.size(), static_cast<std::size_t>(format.line));
    EXPECT_EQ(written[static_cast<std::size_t>(format.line - 1)], carried);
  }
}

// The file is opened once, for the check and the read alike: one that is not there, or is no
// regular file, is the missing drop file at the format's location code.
TEST_F(DropLinesTest, MissingFileReadIsTheMissingDropFile) {
  std::filesystem::create_directory(dir.File("FOLDER.SYS"));
  for (const char* name : {"NONE.SYS", "FOLDER.SYS"}) {
    try {
      // Without an exception the next line records a failure, so a read that quietly returns empty
      // lines cannot pass.
      ReadDropLines(os.visit.caller, dir.File(name), 3, 30);
      ADD_FAILURE() << name << ": no error";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, errnum::kFileNotFound) << name;
      EXPECT_EQ(e.line, 30) << name;
    }
  }
}

TEST(NumberRuleTest, LeadingNumberRoundedHalfToEvenWithinTheField) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> value;  // nullopt: Overflow
  };
  // Halves go to the even neighbour: 10.5 gives 10, 11.5 gives 12. Reading stops at the first
  // character that does not fit, so "1.5.5" is 1.5 and gives 2, and text without a leading number
  // is 0. The range is checked after rounding: 32767.5 becomes 32768 and overflows.
  const Case cases[] = {
      {"10.5", 10},     {"11.5", 12},       {"-2.5", -2},       {"0.5", 0},        {"3.7", 4},
      {"  42 mins", 42}, {"+7", 7},         {"abc", 0},         {"", 0},           {"-", 0},
      {".5", 0},        {"1.5.5", 2},       {"32767", 32767},   {"-32768", -32768}, {"32767.5", std::nullopt},
      {"32768", std::nullopt},              {"-32769", std::nullopt},
      {"1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
       "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
       "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
       "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(TextToInt16(c.text), *c.value);
    } else {
      try {
        TextToInt16(c.text);
        ADD_FAILURE() << "no overflow";
      } catch (const DoorError& e) {
        EXPECT_EQ(e.number, errnum::kOverflow);
      }
    }
  }
  EXPECT_EQ(TextToInt32("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain negative literal
  // would have a wider type.
  EXPECT_EQ(TextToInt32("-2147483648"), -2147483647 - 1);
  EXPECT_THROW(TextToInt32("2147483648"), DoorError);
}

TEST_F(DropLinesTest, PortLineIsAPortOrTheLocalLogonAndNothingElse) {
  struct Case {
    const char* text;
    int port;  // -1: a bad drop file
  };
  const Case cases[] = {
      {"1", 1},      {"15", 15},   {"COM1:", 1},  {"com2", 2},    {"COM15:", 15}, {"COM0:", 0},
      {"COM0", 0},   {"0", 0},     {"COM16:", -1}, {"16", -1},     {"COMX:", -1},  {"COM", -1},
      {"COM:", -1},  {"", -1},     {"C1", -1},    {"-1", -1},     {"LOCAL", -1},  {"COM1:X", -1},
      {"99999", -1}, {"COM 1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.port >= 0) {
      EXPECT_EQ(PortOfLine(c.text, 30, false), c.port);
      continue;
    }
    try {
      PortOfLine(c.text, 30, false);
      ADD_FAILURE() << "taken as a port";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, errnum::kIllegalFunctionCall);
      EXPECT_EQ(e.line, 30);
    }
  }
}

// With the caller on standard input and output no port is opened: any COMn is the caller's line
// (a host writes its socket's descriptor there), but a line that is no port is still refused.
TEST_F(DropLinesTest, PortLineUnderStandardIoIsAnyPort) {
  const struct {
    const char* text;
    int port;  // -1: a bad drop file
  } cases[] = {
      {"COM16:", 16}, {"COM99", 99}, {"COM1234:", 1234}, {"COM0:", 0},  {"007", 7},   {"99999", 32767},
      {"COM00000000000000000012:", 12}, {"COM123456789012:", 32767},   {"COMX:", -1}, {"", -1},
      {"COM", -1},    {"COM-1", -1}, {"LOCAL", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.port >= 0)
      EXPECT_EQ(PortOfLine(c.text, 30, true), c.port);
    else
      EXPECT_THROW(PortOfLine(c.text, 30, true), DoorError);
  }
}

TEST_F(DropLinesTest, FileThatIsNotTextIsABadDropFileAndStaysAsItWas) {
  // The length is given because a string built from a plain literal would stop at the first zero
  // byte: 7 bytes of "COM1:" with CR LF plus 3 zeros make 10. The second sample has control bytes
  // inside a line.
  const std::string cases[] = {std::string("COM1:\r\n\0\0\0\r\n", 10), "COM1:\r\nKim\x01\x02\r\n"};
  for (const std::string& bytes : cases) {
    std::string path = dir.Write("DOOR.SYS", bytes);
    try {
      // Both samples are far shorter than 52 lines, but short files are padded, so it is the bytes
      // that cause the error.
      ReadDropLines(os.visit.caller, path, 52, 30);
      ADD_FAILURE() << "read as text";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, errnum::kIllegalFunctionCall);
      EXPECT_EQ(e.line, 30);
    }
    EXPECT_EQ(dir.Read("DOOR.SYS"), bytes);
  }
}

TEST_F(DropLinesTest, WriteBackKeepsTheFilesPermissions) {
  std::string path = dir.Write("DROP.TXT", "old\r\n");
  // 0640 differs from the usual mode of a new file, so a write-back that replaces the file without
  // carrying its mode over would show.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteDropLines(os.visit.caller, path, {"new"}, 1);
  EXPECT_EQ(dir.Read("DROP.TXT"), "new\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A single name in the directory also proves that no temporary file is left behind.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DROP.TXT"});
}

// The write runs in a child, so the limits it sets die with it; the child's exit code is the
// error number the write-back threw.
[[noreturn]] void ExitWithWriteError(const std::string& path) {
  // An exit status keeps only its low 8 bits, so the error numbers passed this way must stay below
  // 256. Code 0 means that the write went through, which the callers treat as a failed test.
  try {
    // An empty record has no extra lines, so the write is one line of 100000 characters and its
    // line end.
    const DropRecord record;
    (void)WriteDropLines(record, path, {std::string(100000, 'x')}, 1);
  } catch (const DoorError& e) {
    ::_exit(e.number);
  }
  ::_exit(0);
}

// A file-size limit stands in for a full disk: the write starts, then fails partway.
void LimitFileSize(rlim_t bytes) {
  rlimit limit{};
  // The soft limit is the one the kernel applies to writes.
  limit.rlim_cur = bytes;
  limit.rlim_max = RLIM_INFINITY;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Growing a file past the limit raises SIGXFSZ, which would kill the child, so it is ignored and
// the write fails with an error code instead. About 100000 bytes against a limit of 4096 make sure
// the failure comes after some bytes are already out.
TEST_F(DropLinesTest, DiskFullMidwayLeavesTheOldFileExactlyAsItWas) {
  const std::string old_bytes = "COM1:\r\n38400\r\n";
  std::string path = dir.Write("DOOR.SYS", old_bytes);
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        LimitFileSize(4096);
        ExitWithWriteError(path);
      },
      ::testing::ExitedWithCode(errnum::kDiskFull), "");
  // Checked in the parent once the child has ended: a writer that truncated the old file first
  // would have lost these bytes.
  EXPECT_EQ(dir.Read("DOOR.SYS"), old_bytes);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(DropLinesTest, ReadOnlyDirectoryLeavesTheOldFileExactlyAsItWas) {
  const std::string old_bytes = "COM1:\r\n38400\r\n";
  std::string path = dir.Write("DOOR.SYS", old_bytes);
  // Without write permission on the directory no file can be created or renamed in it, though the
  // old file itself keeps its mode. The permission is given back after the child ends, so the
  // directory can be changed again.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
  // The group is changed before the user, because a process that has given up root may no longer
  // change its group. Code 200 sets a failed change apart from a write error.
  EXPECT_EXIT(
      {
        // Root writes anywhere: run the write as nobody, as a host's door user would be.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
        ExitWithWriteError(path);
      },
      ::testing::ExitedWithCode(errnum::kPermissionDenied), "");
  ::chmod(dir.path.c_str(), 0700);
  EXPECT_EQ(dir.Read("DOOR.SYS"), old_bytes);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(DropLinesTest, ExistingDropFilePassesTheCheck) {
  std::string path = dir.Write("DOOR.SYS", "COM1:\r\n");
  CheckDropFile(path, 30);
  // The fixture makes the test's directory current, so an error log would appear here.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "TESSRA.ERR"));
}

// The error trap clears the screen after the message, so watch every frame the console draws.
struct MessageWatch final : platform::Display {
  bool seen = false;
  std::int64_t seen_at_ms = -1;
  // Must be set before the message is drawn, since Draw reads the time through it.
  platform::FakeClock* clock = nullptr;
  void Draw(const platform::TextScreen& screen) override {
    std::string row;
    // Columns 20 to 46 are the 27 characters of the message. The low byte of a cell is the
    // character, the high byte its attribute; 12 is bright red on black.
    for (int col = 20; col < 47; ++col) row += static_cast<char>(screen.CellAt(19, col) & 0xFF);
    bool bright_red_on_black = (screen.CellAt(19, 20) >> 8) == 12;
    // Only the first matching frame counts, so the time kept is when the message appeared.
    if (!seen && row == "Error reading System File!!" && bright_red_on_black) {
      seen = true;
      seen_at_ms = clock->MillisecondsOfDay();
    }
  }
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  bool Attached() override { return true; }
};

TEST_F(DropLinesTest, MissingDropFileIsReportedAsError53WithItsLocationCode) {
  MessageWatch watch;
  watch.clock = &os.clock;
  os.console.SetDisplay(watch);
  ExpectDoorError([&] { ReadTellingSysop(os.visit, [&] { CheckDropFile(dir.File("DOOR.SYS"), 30); }); },
                  errnum::kFileNotFound, 30);
  os.console.SetDisplay(os.display);
  EXPECT_TRUE(watch.seen);
  // The message stays up about 4 seconds before the trap takes over.
  EXPECT_GE(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(4));
}

TEST_F(DropLinesTest, KeyEndsTheWaitAfterTheMessage) {
  os.keyboard.Press("x");
  platform::FakeClock& clock = os.clock;
  std::int64_t before = clock.MillisecondsOfDay();
  ExpectDoorError([&] { ReadTellingSysop(os.visit, [&] { CheckDropFile(dir.File("DOOR.SYS"), 75); }); },
                  errnum::kFileNotFound, 75);
  EXPECT_LT(clock.MillisecondsOfDay() - before, platform::DelayUnitsToMilliseconds(4));
}

TEST_F(DropLinesTest, DirectoryInPlaceOfTheDropFileFailsTheCheck) {
  // The name exists, so a check that looks only for the name would pass; a directory has to count
  // as a missing file.
  std::filesystem::create_directory(dir.path / "DOOR.SYS");
  ExpectDoorError([&] { CheckDropFile(dir.File("DOOR.SYS"), 30); }, errnum::kFileNotFound, 30);
}

}  // namespace
