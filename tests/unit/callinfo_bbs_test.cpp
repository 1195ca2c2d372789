/*
 * Checks the reader and writer of CALLINFO.BBS against a file of 36 lines, most tests changing,
 * cutting or extending that one base. A test places a file, reads it into the caller record, and
 * checks the fields or writes the record back and compares the text. Between reading and writing,
 * either the fixture's start-up step runs or the test sets the minutes itself, because the writer
 * takes them from the visit and not from the text it read. Edits and case names count file lines
 * from 1, while indexes into the written lines count from 0.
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

// A full 36-line file of a remote caller on COM1 at 2400.
const std::vector<std::string> kBase{
    "JANE DOE", "0",      "Springfield", "30",       "45",    "COLOR",  "SECRET", "17",   "5",
    "10:15",    "10:20",  "1,2,3",       "2",        "500",   "120",    "7",      "555-1212",
    "03/04/96 10:20",     "NOVICE",      "Z",        "03/01/96",        "12",     "24",   "K24",
    "3",        "4",      "8N1",         "REMOTE",   "COM1",  "01/02/70", "19200", "Y",   "V42BIS",
    "X34",      "2",      "X36"};

class CallinfoBbsTest : public LineFormatTest {
 protected:
  // Binds the shared case runner to this format, so the table below gives only what differs from
  // kBase: the lines to change, the check to make after reading, and the lines expected to differ
  // once written.
  void Run(const LineCase& c) { RunCase(c, kBase, "CALLINFO.BBS", ReadCallinfoBbs, WriteCallinfoBbs); }
};

TEST_F(CallinfoBbsTest, ReadsEveryLineAndWritesTheSameFileBack) {
  Place("CALLINFO.BBS", Join(kBase));
  ReadCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DropFileKind, kCallinfoBbsKind);
  EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
  EXPECT_EQ(os.visit.caller.BaudText, "2400");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Springfield");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 30);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 45);
  EXPECT_EQ(os.visit.caller.GraphicsModeText, "COLOR");
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.Password, "SECRET");
  EXPECT_EQ(os.visit.caller.UserRecordNumber, 17);
  EXPECT_EQ(os.visit.caller.MinutesUsed, 5);
  EXPECT_EQ(os.visit.caller.CallTime, "10:20");
  // Minutes since midnight: 10 * 60 + 20 = 620.
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 620);
  EXPECT_EQ(os.visit.caller.ConferencesRegistered, "1,2,3");
  EXPECT_EQ(os.visit.caller.FilesDownloadedToday, 2);
  EXPECT_EQ(os.visit.caller.DailyDownloadLimitK, 500);
  EXPECT_EQ(os.visit.caller.DailyDownloadK, 120);
  EXPECT_EQ(os.visit.caller.HomePhone, "555-1212");
  // The time after the date is dropped and the slashes become dashes, unlike LastNewFilesScan
  // below, which keeps its slashes.
  EXPECT_EQ(os.visit.caller.LastDateCalled, "03-04-96");
  EXPECT_EQ(os.visit.caller.ExpertModeText, "NOVICE");
  EXPECT_EQ(os.visit.caller.DefaultProtocol, "Z");
  EXPECT_EQ(os.visit.caller.LastNewFilesScan, "03/01/96");
  EXPECT_EQ(os.visit.caller.TimesOn, 12);
  EXPECT_EQ(os.visit.caller.PageLength, 24);
  EXPECT_EQ(os.visit.caller.TotalUploads, 3);
  EXPECT_EQ(os.visit.caller.TotalDownloads, 4);
  EXPECT_EQ(os.visit.caller.ComPortText, "COM1");
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.BirthDate, "01/02/70");
  EXPECT_EQ(os.visit.caller.DteRateText, "19200");
  EXPECT_FALSE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.NodeNumber, 2);
  EXPECT_TRUE(os.visit.caller.LocalDisplay);

  StartUpAfterReader();
  EXPECT_FALSE(os.visit.caller.LocalMode);
  WriteCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  // Comparing the whole text also covers lines with no field checked above, such as K24, X34 and
  // X36, which must come through unchanged.
  EXPECT_EQ(Written(), Join(kBase));
}

TEST_F(CallinfoBbsTest, LineRules) {
  const LineCase cases[] = {
      {"code 5 is a caller at the keyboard", {{2, "5"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); }, {{2, "5"}}},
      {"a code outside the table is the rate as written", {{2, "6"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "6"); },
       {{2, "6"}, {36, "X36"}}},
      {"code 1", {{2, "1"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "300"); }, {{2, "1"}}},
      {"code 4", {{2, "4"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "19200"); }, {{2, "4"}}},
      {"line 28 LOCAL in any case overrides the rate code", {{2, "0"}, {28, "local"}},
       [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); }, {{2, "5"}, {28, "local"}}},
      {"COM2 is port 2", {{29, "COM2"}}, [&] { EXPECT_EQ(os.visit.caller.ComPort, 2); }, {{29, "COM2"}}},
      {"a bare port number is the port", {{29, "2"}},
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 2);
         EXPECT_EQ(os.visit.caller.BaudText, "2400");
       },
       {{29, "2"}}},
      {"the word LOCAL is a local logon", {{29, "LOCAL"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); },
       {{2, "5"}, {29, "LOCAL"}}},
      {"port 0 makes the run local", {{29, "COM0"}}, [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); },
       {{2, "5"}, {29, "COM0"}}},
      {"slashes in the last-call date", {{18, "01/15/95 00:01"}},
       [&] { EXPECT_EQ(os.visit.caller.LastDateCalled, "01-15-95"); }, {{18, "01/15/95 00:01"}}},
      {"MNP anywhere on line 33", {{33, "V42/MNP5"}}, [&] { EXPECT_TRUE(os.visit.caller.ErrorCorrecting); },
       {{33, "V42/MNP5"}}},
      {"node from line 35", {{35, "3"}}, [&] { EXPECT_EQ(os.visit.caller.NodeNumber, 3); }, {{35, "3"}}},
      {"node below 1 is node 1", {{35, "-4"}}, [&] { EXPECT_EQ(os.visit.caller.NodeNumber, 1); }, {{35, "1"}}},
      {"an empty line 35 is node 1", {{35, ""}}, [&] { EXPECT_EQ(os.visit.caller.NodeNumber, 1); }, {{35, "1"}}},
      {"call time from the first five characters of line 11", {{11, "08:52:10"}},
       [&] {
         EXPECT_EQ(os.visit.caller.CallTime, "08:52");
         EXPECT_EQ(os.visit.caller.CallTimeMinutes, 532);
       },
       {{11, "08:52:10"}}},
      {"only COLOR gives colour", {{6, "color"}}, [&] { EXPECT_FALSE(os.visit.caller.GraphicsCapable); }, {{6, "color"}}},
      {"halves round to even", {{4, "10.5"}, {16, "11.5"}}, [&] { EXPECT_EQ(os.visit.caller.SecurityLevel, 10); },
       {{4, "10"}, {16, "12"}}},
      {"blanks around lines are trimmed", {{1, "  JANE DOE  "}, {29, " COM3 "}},
       [&] {
         EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
         EXPECT_EQ(os.visit.caller.ComPort, 3);
       },
       {{1, "JANE DOE"}, {29, "COM3"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CallinfoBbsTest, MinutesLeftAndUsedComeFromTheVisit) {
  Place("CALLINFO.BBS", Join(kBase));
  ReadCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  // Both values differ from the file's 45 and 5, so a writer that merely echoed the old lines
  // would fail.
  os.visit.caller.MinutesRemaining = 33;
  os.visit.caller.MinutesUsed = 17;
  WriteCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  auto out = WrittenLines();
  EXPECT_EQ(out[4], "33");
  EXPECT_EQ(out[8], "17");
}

TEST_F(CallinfoBbsTest, ShortFileComesBackWithAll36Lines) {
  Place("CALLINFO.BBS", Join({kBase.begin(), kBase.begin() + 30}));
  ReadCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DteRateText, "");
  EXPECT_EQ(os.visit.caller.NodeNumber, 1);
  StartUpAfterReader();
  WriteCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  auto out = WrittenLines();
  ASSERT_EQ(out.size(), 36u);
  EXPECT_EQ(out[29], "01/02/70");
  EXPECT_EQ(out[34], "1");
  EXPECT_EQ(out[35], "");
}

TEST_F(CallinfoBbsTest, LinesPastTheFormatAndLfEndsAreKept) {
  std::vector<std::string> longer = kBase;
  longer.push_back("HOST EXTRA 37");
  longer.push_back("  HOST EXTRA 38  ");
  Place("CALLINFO.BBS", Join(longer, "\n"));
  ReadCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(Written(), Join(longer, "\n"));
}

// A host on Linux writes 31 lines in lower case, mixes CR LF with LF and names the port by
// number alone.
TEST_F(CallinfoBbsTest, SampleOfAHostWriting31Lines) {
  std::string sample = DataFile("e2e/callinfo-31-lines/callinfo.bbs");
  Place("callinfo.bbs", sample);
  // The file is placed under a lower-case name and asked for in upper case, so on a case-sensitive
  // file system this works only if the lookup ignores case.
  os.visit.setup.DropFilePath = Upper(path);
  ReadCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
  EXPECT_EQ(os.visit.caller.BaudText, "9600");
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "11-02-24");
  EXPECT_EQ(os.visit.caller.DteRateText, "57600");
  EXPECT_EQ(os.visit.caller.NodeNumber, 1);
  StartUpAfterReader();
  EXPECT_FALSE(os.visit.caller.LocalMode);
  os.visit.caller.MinutesRemaining = 20;
  os.visit.caller.MinutesUsed = 535;
  WriteCallinfoBbs(os.visit.caller, os.visit.setup.DropFilePath);

  std::vector<std::string> expected = Lines(sample);
  expected[2] = "";  // the host's lone blank for "no city" is trimmed like any line
  expected[4] = "20";
  expected[8] = "535";
  expected.insert(expected.end(), {"", "", "", "1", ""});
  // Join uses one line ending throughout, so the sample's mixed endings are expected to come out
  // uniform.
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(CallinfoBbsTest, RefusedFilesAreLeftAsTheyWere) {
  // Cuts kBase to its first count lines, then replaces line number, where 0 means no replacement.
  // The cut comes first, so number must not exceed count.
  auto with = [](int number, const std::string& text, std::size_t count = 36) {
    std::vector<std::string> lines(kBase.begin(), kBase.begin() + static_cast<long>(count));
    if (number > 0) lines[static_cast<std::size_t>(number - 1)] = text;
    return Join(lines);
  };
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(29, "C1"), errnum::kIllegalFunctionCall);
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(0, "", 28), errnum::kIllegalFunctionCall);
  // 40000 is past 32767, the top of a signed 16-bit integer, though it would fit in 32 bits; the
  // next case does not fit even there.
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(5, "40000"), errnum::kOverflow);
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(4, "99999999999"), errnum::kOverflow);
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(29, "COM99999"), errnum::kIllegalFunctionCall);
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", with(29, "COM16"), errnum::kIllegalFunctionCall);
  // The explicit length of 8 is needed because the text starts with a zero byte; without it the
  // string would be empty.
  ExpectReadError(ReadCallinfoBbs, "CALLINFO.BBS", std::string("\x00\xff\x1b[2J\r\x7f", 8),
                errnum::kIllegalFunctionCall);
}

TEST_F(CallinfoBbsTest, MissingFileIsError53AtLocation20) { ExpectMissing(ReadCallinfoBbs, "CALLINFO.BBS", 20); }

}  // namespace
