#include <string>
#include <vector>

#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"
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
  void Run(const LineCase& c) { RunCase(c, kBase, "SFDOORS.DAT", ReadSfdoorsDat, WriteSfdoorsDat); }
};

TEST_F(SfdoorsDatTest, ReadsEveryLineAndWritesItBack) {
  Place("SFDOORS.DAT", Join(kBase));
  ReadSfdoorsDat();
  EXPECT_EQ(Session.DropFileKind, 7);
  EXPECT_EQ(Session.LocalDisplay, kOn);
  EXPECT_EQ(Session.LastDateCalled, "07-15-96");
  EXPECT_EQ(Session.TimesOn, 1);
  EXPECT_EQ(Session.UserRecordNumber, 17);
  EXPECT_EQ(Session.UserName, "JANE DOE");
  EXPECT_EQ(Session.Password, "SECRET");
  EXPECT_EQ(Session.UserFirstName, "JANE");
  EXPECT_EQ(Session.BaudText, "2400");
  EXPECT_EQ(Session.ComPort, 1);
  EXPECT_EQ(Session.MinutesLeft, 60);
  EXPECT_EQ(Session.AnsiMode, kOn);
  EXPECT_EQ(Session.GraphicsCapable, kOn);
  EXPECT_EQ(Session.SecurityLevel, 30);
  EXPECT_EQ(Session.TotalUploads, 3);
  EXPECT_EQ(Session.TotalDownloads, 4);
  // The text comes from the logon time on line 15; the minutes stay those of the clock.
  EXPECT_EQ(Session.CallTime, "12:30");
  EXPECT_EQ(Session.CallTimeMinutes, 14 * 60 + 3);
  EXPECT_EQ(Session.ErrorCorrecting, 0);
  EXPECT_EQ(Session.NodeNumber, 2);
  EXPECT_EQ(Session.FilesDownloadedToday, 1);
  EXPECT_EQ(Session.DailyDownloadLimitK, 5000);
  EXPECT_EQ(Session.DailyDownloadK, 100);
  EXPECT_EQ(Session.TotalKUploaded, 40);
  EXPECT_EQ(Session.TotalKDownloaded, 50);
  EXPECT_EQ(Session.HomePhone, "555-1212");
  EXPECT_EQ(Session.CallingFrom, "Springfield");

  StartUpAfterReader();
  Session.MinutesRemaining = 48;  // 60 minutes left, 12 spent in the door
  WriteSfdoorsDat();
  std::vector<std::string> expected = kBase;
  expected[6] = "48";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(SfdoorsDatTest, LineRules) {
  auto local = [] { EXPECT_EQ(Session.BaudText, "LOCAL"); };
  const LineCase cases[] = {
      {"rate 0 is a caller at the keyboard", {{5, "0"}}, local, {{5, "0"}}},
      {"an empty rate is a caller at the keyboard", {{5, ""}}, local, {{5, "0"}}},
      {"a word for a rate reads as 0", {{5, "LOCAL"}}, local, {{5, "0"}}},
      {"a rate goes back as written", {{5, "28800"}}, [] { EXPECT_EQ(Session.BaudText, "28800"); }, {{5, "28800"}}},
      {"true in lower case gives ANSI and colour", {{10, "true"}},
       [] {
         EXPECT_EQ(Session.AnsiMode, kOn);
         EXPECT_EQ(Session.GraphicsCapable, kOn);
       },
       {{10, "true"}}},
      {"FALSE leaves ANSI off", {{10, "FALSE"}},
       [] {
         EXPECT_EQ(Session.AnsiMode, kOff);
         EXPECT_EQ(Session.GraphicsCapable, kOff);
       },
       {{10, "FALSE"}}},
      {"logon seconds shown without padding", {{15, "3725"}}, [] { EXPECT_EQ(Session.CallTime, "1:2"); },
       {{15, "3725"}}},
      {"line 16 goes back as read", {{16, "30"}}, nullptr, {{16, "30"}}},
      {"True on line 21 is an error-correcting connection", {{21, "True"}},
       [] { EXPECT_EQ(Session.ErrorCorrecting, 1); }, {{21, "TRUE"}}},
      {"nothing on line 21 goes back as FALSE", {{21, ""}}, [] { EXPECT_EQ(Session.ErrorCorrecting, 0); },
       {{21, "FALSE"}}},
      {"kept numbers go through the number rules", {{8, "12.5"}, {14, " 7 "}, {25, "-3"}}, nullptr,
       {{8, "12"}, {14, "7"}, {25, "-3"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SfdoorsDatTest, ShortFileComesBackWith32Lines) {
  Place("SFDOORS.DAT", Join({"17", "JANE DOE", "SECRET", "JANE"}));
  ReadSfdoorsDat();
  EXPECT_EQ(Session.BaudText, "LOCAL");
  StartUpAfterReader();
  EXPECT_EQ(Session.LocalMode, 1);
  WriteSfdoorsDat();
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
  ReadSfdoorsDat();
  StartUpAfterReader();
  WriteSfdoorsDat();
  EXPECT_EQ(WrittenLines().size(), 32u);

  lines.push_back("HOST EXTRA");
  Session = SessionRecord{};
  Place("SFDOORS.DAT", Join(lines));
  ReadSfdoorsDat();
  StartUpAfterReader();
  WriteSfdoorsDat();
  EXPECT_EQ(Written(), Join(lines));
}

// An install that writes seven lines past the 32 the format reads, COM2 and an error-correcting
// modem connection.
TEST_F(SfdoorsDatTest, SampleWith39Lines) {
  std::string sample = DataFile("e2e/sfdoors-39-lines/SFDOORS.DAT");
  Place("SFDOORS.DAT", sample);
  Session.DropFilePath = Upper(path);
  ReadSfdoorsDat();
  EXPECT_EQ(Session.UserName, "Morgan Reyes");
  EXPECT_EQ(Session.BaudText, "28800");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.MinutesLeft, 23);
  EXPECT_EQ(Session.CallTime, "8:52");
  EXPECT_EQ(Session.ErrorCorrecting, 1);
  EXPECT_EQ(Session.NodeNumber, 4);
  EXPECT_EQ(Session.DailyDownloadLimitK, 1500000);
  StartUpAfterReader();
  Session.MinutesRemaining = 20;
  WriteSfdoorsDat();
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
  ExpectReadError(ReadSfdoorsDat, "SFDOORS.DAT", std::string("\x00\xff\x1b[2J\r\x7f\n\x80", 10),
                  errnum::kIllegalFunctionCall);  // not text
}

TEST_F(SfdoorsDatTest, MissingFileIsError53AtLocation120) { ExpectMissing(ReadSfdoorsDat, "SFDOORS.DAT", 120); }

}  // namespace
