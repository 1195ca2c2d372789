/*
 * Checks how TRIBBS.SYS, a drop file whose lines get their meaning from their position alone, is
 * read into the caller record and written back from it. The tests share kBase, a full set of 18
 * lines, and change single lines of it to reach one rule at a time. Those that call the writer
 * themselves run StartUpAfterReader between the read and the write, then compare the new file with
 * the lines they expect. Bad and missing files must end in a numbered error.
 */
#include <string>
#include <vector>

#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/dropfiles/drop_file_table.h"
#include "line_format_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

using namespace linetest;

namespace {

const std::vector<std::string> kBase{"17",       "JANE DOE",    "SECRET",   "30",  "Y",  "Y",
                                     "60",       "555-1212",    "Springfield", "01/02/70", "2",  "1",
                                     "2400",     "19200",       "Y",        "N",   "HARBOR BBS", "KIM OPERATOR"};

class TribbsSysTest : public LineFormatTest {
 protected:
  // Ties a case to this format's base lines, file name, reader and writer, so the cases need to
  // hold only what differs from kBase.
  void Run(const LineCase& c) { RunCase(c, kBase, "TRIBBS.SYS", ReadTribbsSys, WriteTribbsSys); }
};

TEST_F(TribbsSysTest, ReadsEveryLineAndWritesItBack) {
  Place("TRIBBS.SYS", Join(kBase));
  ReadTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DropFileKind, kTribbsSysKind);
  EXPECT_EQ(os.visit.caller.UserRecordNumber, 17);
  EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
  EXPECT_EQ(os.visit.caller.UserFirstName, "JANE");
  EXPECT_EQ(os.visit.caller.Password, "SECRET");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 30);
  EXPECT_EQ(os.visit.caller.ExpertModeText, "Y");
  EXPECT_TRUE(os.visit.caller.AnsiMode);
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 60);
  EXPECT_EQ(os.visit.caller.HomePhone, "555-1212");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Springfield");
  EXPECT_EQ(os.visit.caller.BirthDate, "01/02/70");
  EXPECT_EQ(os.visit.caller.NodeNumber, 2);
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.BaudText, "2400");
  EXPECT_EQ(os.visit.caller.DteRateText, "19200");
  EXPECT_FALSE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.SysopFullName, "KIM OPERATOR");
  EXPECT_EQ(os.visit.caller.SysopFirstName, "KIM");
  EXPECT_EQ(os.visit.caller.SysopLastName, "OPERATOR");
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  // None of the 18 lines holds a call time, so it comes from the test's clock; 14:03 is 14 * 60 +
  // 3 = 843 minutes after midnight.
  EXPECT_EQ(os.visit.caller.CallTime, "14:03");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);
  // The file has no line for this or for the last call's date either, so the reader has to supply
  // both values.
  EXPECT_EQ(os.visit.caller.TimesOn, 1);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "01-01-80");

  StartUpAfterReader();
  WriteTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(Written(), Join(kBase));
}

TEST_F(TribbsSysTest, LineRules) {
  const LineCase cases[] = {
      {"a lower-case y is no ANSI and no colour", {{6, "y"}},
       [&] {
         EXPECT_FALSE(os.visit.caller.AnsiMode);
         EXPECT_FALSE(os.visit.caller.GraphicsCapable);
       },
       {{6, "N"}}},
      {"a Y between blanks is ANSI", {{6, " Y "}}, [&] { EXPECT_TRUE(os.visit.caller.GraphicsCapable); }, {{6, "Y"}}},
      {"rate 0 is a caller at the keyboard, and so is port rate 0", {{13, "0"}, {14, "0"}},
       [&] {
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_EQ(os.visit.caller.DteRateText, "LOCAL");
       },
       {{13, "0"}, {14, "0"}}},
      {"port rate stays when only the rate is 0", {{13, "0"}, {14, "38400"}},
       [&] { EXPECT_EQ(os.visit.caller.DteRateText, "38400"); }, {{13, "0"}, {14, "38400"}}},
      {"a blank before 0 is not the text 0", {{13, " 0"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, " 0"); }, {{13, " 0"}}},
      {"texts keep their blanks", {{2, " JANE DOE "}, {8, "555-1212 "}, {15, " Y"}, {17, " HARBOR "}},
       [&] {
         EXPECT_EQ(os.visit.caller.UserName, " JANE DOE ");
         EXPECT_EQ(os.visit.caller.UserFirstName, "");
       },
       {{2, " JANE DOE "}, {8, "555-1212 "}, {15, " Y"}, {17, " HARBOR "}}},
      {"trimmed lines and numbers after blanks", {{1, "  17"}, {5, " N "}, {16, " Y"}},
       [&] {
         EXPECT_EQ(os.visit.caller.UserRecordNumber, 17);
         EXPECT_TRUE(os.visit.caller.ErrorCorrecting);
       },
       {{1, "17"}, {5, "N"}, {16, "Y"}}},
      {"sysop name split at its first blank", {{18, " JOHN SMITH JR "}},
       [&] {
         EXPECT_EQ(os.visit.caller.SysopFirstName, "JOHN");
         EXPECT_EQ(os.visit.caller.SysopLastName, "SMITH JR");
       },
       {{18, "JOHN SMITH JR"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TribbsSysTest, OneWordSysopNameLeavesTheConfiguredNames) {
  std::vector<std::string> lines = kBase;
  lines[17] = "SYSOP";
  Place("TRIBBS.SYS", Join(lines));
  // Set before the read, because the point is that a name without a blank leaves both parts
  // untouched instead of clearing them.
  os.visit.caller.SysopFirstName = "Kim";
  os.visit.caller.SysopLastName = "Operator";
  ReadTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.SysopFullName, "SYSOP");
  EXPECT_EQ(os.visit.caller.SysopFirstName, "Kim");
  EXPECT_EQ(os.visit.caller.SysopLastName, "Operator");
}

TEST_F(TribbsSysTest, AnsiLineFollowsTerminalDetection) {
  std::vector<std::string> lines = kBase;
  lines[5] = "N";
  Place("TRIBBS.SYS", Join(lines));
  ReadTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  os.visit.caller.AnsiMode = true;  // the caller's terminal answered the cursor query
  os.visit.caller.MinutesRemaining = 48;
  WriteTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  auto out = WrittenLines();
  EXPECT_EQ(out[5], "Y");
  EXPECT_EQ(out[6], "48");
}

TEST_F(TribbsSysTest, ShortFileComesBackWith18Lines) {
  Place("TRIBBS.SYS", Join({kBase.begin(), kBase.begin() + 10}));
  ReadTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected(kBase.begin(), kBase.begin() + 10);
  expected.insert(expected.end(), {"0", "0", "", "", "", "N", "", ""});
  EXPECT_EQ(Written(), Join(expected));
}

// The host writes the caller's alias on a 19th line.
TEST_F(TribbsSysTest, SampleWithAnAliasLine) {
  std::string sample = DataFile("e2e/tribbs-19-lines/TRIBBS.SYS");
  Place("TRIBBS.SYS", sample);
  // The path is given in capitals, and both the reader and the writer must still reach the file
  // placed above.
  os.visit.setup.DropFilePath = Upper(path);
  ReadTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.BaudText, "57600");
  EXPECT_EQ(os.visit.caller.DteRateText, "38400");
  EXPECT_EQ(os.visit.caller.SysopFirstName, "Kim");
  EXPECT_EQ(os.visit.caller.SysopLastName, "Operator");
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  StartUpAfterReader();
  os.visit.caller.MinutesRemaining = 20;
  WriteTribbsSys(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected = Lines(sample);
  ASSERT_EQ(expected.size(), 19u);
  expected[6] = "20";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(TribbsSysTest, BadFilesAreLeftAsTheyWere) {
  auto with = [](int number, const std::string& text) { return WithLine(kBase, number, text); };
  // 40000 is past 32767, the top of a signed 16-bit number; the 3000000000 below is past even the
  // 32-bit limit of 2147483647.
  ExpectReadError(ReadTribbsSys, "TRIBBS.SYS", with(7, "40000"), errnum::kOverflow);
  ExpectReadError(ReadTribbsSys, "TRIBBS.SYS", with(11, " 99999"), errnum::kOverflow);
  ExpectReadError(ReadTribbsSys, "TRIBBS.SYS", with(4, "3000000000"), errnum::kOverflow);
  // The length 10 is needed because the text starts with a NUL, where a plain C string would end
  // and leave nothing to write.
  ExpectReadError(ReadTribbsSys, "TRIBBS.SYS", std::string("\x00\xff\x1b[2J\r\x7f\n\x80", 10),
                  errnum::kIllegalFunctionCall);  // not text
}

TEST_F(TribbsSysTest, MissingFileIsError53AtLocation73) { ExpectMissing(ReadTribbsSys, "TRIBBS.SYS", 73); }

}  // namespace
