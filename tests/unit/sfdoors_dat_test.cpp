/*
 * Checks that SFDOORS.DAT text turns into the right caller fields and goes back out with only the
 * intended lines changed. A round trip places the file, runs the reader, calls StartUpAfterReader,
 * then runs the writer and compares the result with the expected lines. Single-line rules go
 * through a table of cases laid over kBase, while short, long, unreadable and missing files have
 * tests of their own. The tests share the fixture's os.visit, so a second round within one test
 * starts with FreshVisit.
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

const std::vector<std::string> kBase{
    "17",    "JANE DOE", "SECRET", "JANE",  "2400",  "1",        "60",         "50000", "C:\\SF\\", "TRUE",  "30",
    "3",     "4",        "60",     "45000", "30",    "FALSE",    "FALSE",      "FALSE", "19200",    "FALSE", "X22",
    "X23",   "2",        "20",     "1",     "5000",  "100",      "40",         "50",    "555-1212", "Springfield",
    "90"};

class SfdoorsDatTest : public LineFormatTest {
 protected:
  // Ties the shared case runner to this format's reader, writer and file name, so a case needs to
  // state just the lines that differ from kBase.
  void Run(const LineCase& c) { RunCase(c, kBase, "SFDOORS.DAT", ReadSfdoorsDat, WriteSfdoorsDat); }
};

TEST_F(SfdoorsDatTest, ReadsEveryLineAndWritesItBack) {
  Place("SFDOORS.DAT", Join(kBase));
  ReadSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DropFileKind, kSfdoorsDatKind);
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  // No line of kBase holds a date, so this value has to come from somewhere other than the file.
  EXPECT_EQ(os.visit.caller.LastDateCalled, "07-15-96");
  EXPECT_EQ(os.visit.caller.TimesOn, 1);
  EXPECT_EQ(os.visit.caller.UserRecordNumber, 17);
  EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
  EXPECT_EQ(os.visit.caller.Password, "SECRET");
  EXPECT_EQ(os.visit.caller.UserFirstName, "JANE");
  EXPECT_EQ(os.visit.caller.BaudText, "2400");
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 60);
  EXPECT_TRUE(os.visit.caller.AnsiMode);
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 30);
  EXPECT_EQ(os.visit.caller.TotalUploads, 3);
  EXPECT_EQ(os.visit.caller.TotalDownloads, 4);
  // The text comes from the logon time on line 15; the minutes stay those of the clock.
  EXPECT_EQ(os.visit.caller.CallTime, "12:30");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 14 * 60 + 3);
  EXPECT_FALSE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.NodeNumber, 2);
  EXPECT_EQ(os.visit.caller.FilesDownloadedToday, 1);
  EXPECT_EQ(os.visit.caller.DailyDownloadLimitK, 5000);
  EXPECT_EQ(os.visit.caller.DailyDownloadK, 100);
  EXPECT_EQ(os.visit.caller.TotalKUploaded, 40);
  EXPECT_EQ(os.visit.caller.TotalKDownloaded, 50);
  EXPECT_EQ(os.visit.caller.HomePhone, "555-1212");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Springfield");

  StartUpAfterReader();
  os.visit.caller.MinutesRemaining = 48;  // 60 minutes left, 12 spent in the door
  WriteSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected = kBase;
  expected[6] = "48";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(SfdoorsDatTest, LineRules) {
  auto local = [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); };
  const LineCase cases[] = {
      {"rate 0 is a caller at the keyboard", {{5, "0"}}, local, {{5, "0"}}},
      {"an empty rate is a caller at the keyboard", {{5, ""}}, local, {{5, "0"}}},
      {"a word for a rate reads as 0", {{5, "LOCAL"}}, local, {{5, "0"}}},
      {"a rate goes back as written", {{5, "28800"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "28800"); }, {{5, "28800"}}},
      {"true in lower case gives ANSI and colour", {{10, "true"}},
       [&] {
         EXPECT_TRUE(os.visit.caller.AnsiMode);
         EXPECT_TRUE(os.visit.caller.GraphicsCapable);
       },
       {{10, "true"}}},
      {"FALSE leaves ANSI off", {{10, "FALSE"}},
       [&] {
         EXPECT_FALSE(os.visit.caller.AnsiMode);
         EXPECT_FALSE(os.visit.caller.GraphicsCapable);
       },
       {{10, "FALSE"}}},
      {"logon seconds shown without padding", {{15, "3725"}}, [&] { EXPECT_EQ(os.visit.caller.CallTime, "1:2"); },
       {{15, "3725"}}},
      {"line 16 goes back as read", {{16, "30"}}, nullptr, {{16, "30"}}},
      {"True on line 21 is an error-correcting connection", {{21, "True"}},
       [&] { EXPECT_TRUE(os.visit.caller.ErrorCorrecting); }, {{21, "TRUE"}}},
      {"nothing on line 21 goes back as FALSE", {{21, ""}}, [&] { EXPECT_FALSE(os.visit.caller.ErrorCorrecting); },
       {{21, "FALSE"}}},
      {"kept numbers go through the number rules", {{8, "12.5"}, {14, " 7 "}, {25, "-3"}}, nullptr,
       {{8, "12"}, {14, "7"}, {25, "-3"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SfdoorsDatTest, ShortFileComesBackWith32Lines) {
  Place("SFDOORS.DAT", Join({"17", "JANE DOE", "SECRET", "JANE"}));
  ReadSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
  StartUpAfterReader();
  EXPECT_TRUE(os.visit.caller.LocalMode);
  WriteSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  auto out = WrittenLines();
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out[4], "0");
  EXPECT_EQ(out[5], "0");
  EXPECT_EQ(out[8], "");
  EXPECT_EQ(out[20], "FALSE");
  EXPECT_EQ(out[31], "");
}

TEST_F(SfdoorsDatTest, EmptyLine33IsLeftOffUnlessLinesFollowIt) {
  std::vector<std::string> lines = kBase;
  lines[32] = "";
  Place("SFDOORS.DAT", Join(lines));
  ReadSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(WrittenLines().size(), 32u);

  lines.push_back("HOST EXTRA");
  os.FreshVisit();
  Place("SFDOORS.DAT", Join(lines));
  ReadSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(Written(), Join(lines));
}

// An install that writes seven lines past the 32 the format reads, COM2 and an error-correcting
// modem connection.
TEST_F(SfdoorsDatTest, SampleWith39Lines) {
  std::string sample = DataFile("e2e/sfdoors-39-lines/SFDOORS.DAT");
  Place("SFDOORS.DAT", sample);
  // The path is handed over in upper case, so reading and writing must both reach the placed file
  // whatever its letter case.
  os.visit.setup.DropFilePath = Upper(path);
  ReadSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
  EXPECT_EQ(os.visit.caller.BaudText, "28800");
  EXPECT_EQ(os.visit.caller.ComPort, 2);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.CallTime, "8:52");
  EXPECT_TRUE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.DailyDownloadLimitK, 1500000);
  StartUpAfterReader();
  os.visit.caller.MinutesRemaining = 20;
  WriteSfdoorsDat(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected = Lines(sample);
  ASSERT_EQ(expected.size(), 39u);
  expected[6] = "20";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(SfdoorsDatTest, BadFilesAreLeftAsTheyWere) {
  auto with = [](int number, const std::string& text) { return WithLine(kBase, number, text); };
  ExpectReadError(ReadSfdoorsDat, "SFDOORS.DAT", with(7, "40000"), errnum::kOverflow);
  ExpectReadError(ReadSfdoorsDat, "SFDOORS.DAT", with(14, "-40000"), errnum::kOverflow);
  ExpectReadError(ReadSfdoorsDat, "SFDOORS.DAT", with(15, "3000000000"), errnum::kOverflow);
  // The length of 10 is passed because the bytes begin with a zero; without it the string would
  // end there and be empty.
  ExpectReadError(ReadSfdoorsDat, "SFDOORS.DAT", std::string("\x00\xff\x1b[2J\r\x7f\n\x80", 10),
                  errnum::kIllegalFunctionCall);  // not text
}

TEST_F(SfdoorsDatTest, MissingFileIsError53AtLocation120) { ExpectMissing(ReadSfdoorsDat, "SFDOORS.DAT", 120); }

}  // namespace
