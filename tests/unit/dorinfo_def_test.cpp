/*
 * Checks how DORINFOn.DEF files are read into the session and written back. Most tests start from
 * one 13-line base file, read it, run the start-up step that sets the remaining time, write it
 * back and compare the lines. The node is taken from the file name, so the name a test places the
 * file under matters as much as its content. Other tests cover shorter and longer files, a host's
 * own sample, and files that must be refused without being touched.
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

const std::vector<std::string> kBase{"HARBOR BBS", "KIM",         "OPERATOR", "COM1", "2400 BAUD,N,8,1",
                                     "0",          "JANE",        "DOE",      "Springfield",
                                     "1",          "30",          "45",       "-1"};

class DorinfoDefTest : public LineFormatTest {
 protected:
  // Binds the shared case runner to this format. The cases run under the name DORINFO3.DEF, so
  // their node is 3.
  void Run(const LineCase& c) { RunCase(c, kBase, "DORINFO3.DEF", ReadDorinfoDef, WriteDorinfoDef); }
};

TEST_F(DorinfoDefTest, ReadsEveryLineAndWritesItBack) {
  Place("DORINFO3.DEF", Join(kBase));
  ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.DropFileKind, kDorinfoDefKind);
  EXPECT_EQ(os.visit.caller.ComPortText, "COM1");
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.BaudText, "2400");
  EXPECT_EQ(os.visit.caller.DteRateText, "2400");
  EXPECT_EQ(os.visit.caller.UserFirstName, "JANE");
  EXPECT_EQ(os.visit.caller.UserLastName, "DOE");
  EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Springfield");
  EXPECT_EQ(os.visit.caller.GraphicsModeText, "1");
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 30);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 45);
  // No line of the file holds the node: the 3 comes from DORINFO3.DEF.
  EXPECT_EQ(os.visit.caller.NodeNumber, 3);
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  EXPECT_EQ(os.visit.caller.CallTime, "14:03");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);
  // The format has no line for the number of calls or the date of the last one, so the reader
  // fills in fixed values. The time of call above comes from the clock for the same reason.
  EXPECT_EQ(os.visit.caller.TimesOn, 1);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "01-01-80");

  StartUpAfterReader();
  os.visit.caller.MinutesRemaining = 40;
  WriteDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected = kBase;
  // Numbers that are not negative are written with a blank where a minus sign would stand: 30
  // comes back as " 30".
  expected[10] = " 30";
  expected[11] = " 40";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(DorinfoDefTest, LineRules) {
  const LineCase cases[] = {
      {"COM2 is port 2", {{4, "COM2"}}, [&] { EXPECT_EQ(os.visit.caller.ComPort, 2); }, {{4, "COM2"}}},
      {"a bare port number is the port", {{4, "2"}}, [&] { EXPECT_EQ(os.visit.caller.ComPort, 2); }, {{4, "2"}}},
      {"COM0 makes the run local", {{4, "COM0"}},
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 0);
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_EQ(os.visit.caller.DteRateText, "LOCAL");
       },
       {{4, "COM0"}, {5, "2400 BAUD,N,8,1"}}},
      {"a rate without a blank gives no rate and a remote caller", {{5, "LOCAL"}},
       [&] {
         // "LOCAL" has no blank after it, so no rate is found. The caller therefore stays remote
         // on port 1 and is not taken for someone at the keyboard.
         EXPECT_EQ(os.visit.caller.BaudText, "");
         EXPECT_EQ(os.visit.caller.ComPort, 1);
       },
       {{4, "COM1"}, {5, "LOCAL"}}},
      {"LOCAL before a blank is a caller at the keyboard", {{5, "LOCAL BAUD"}},
       [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); }, {{4, "COM0"}, {5, "LOCAL BAUD"}}},
      {"graphics 0 is no colour", {{10, "0"}}, [&] { EXPECT_FALSE(os.visit.caller.GraphicsCapable); }, {{10, "0"}}},
      {"an empty graphics line is colour", {{10, ""}}, [&] { EXPECT_TRUE(os.visit.caller.GraphicsCapable); }, {{10, ""}}},
      {"a negative level has no blank before the sign", {{11, "-5"}}, [&] { EXPECT_EQ(os.visit.caller.SecurityLevel, -5); },
       {{11, "-5"}, {12, " 45"}}},
      {"numbers round half to even", {{11, "10.5"}, {12, "11.5"}},
       [&] {
         // Halves go to the even neighbour, so 10.5 becomes 10 while 11.5 becomes 12.
         EXPECT_EQ(os.visit.caller.SecurityLevel, 10);
         EXPECT_EQ(os.visit.caller.MinutesLeft, 12);
       },
       {{11, " 10"}, {12, " 12"}}},
      {"names are joined by one blank", {{7, " MARY "}, {8, ""}}, [&] { EXPECT_EQ(os.visit.caller.UserName, "MARY "); },
       {{7, "MARY"}, {8, ""}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(DorinfoDefTest, NodeComesFromTheFileName) {
  // A digit from 1 to 9 before the extension is the node. A letter or 0 gives node 1.
  const std::pair<const char*, int> names[] = {
      {"DORINFO2.DEF", 2}, {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}, {"DORINFO9.DEF", 9}};
  for (const auto& [name, node] : names) {
    SCOPED_TRACE(name);
    os.FreshVisit();
    Place(name, Join(kBase));
    ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
    EXPECT_EQ(os.visit.caller.NodeNumber, node);
  }
}

TEST_F(DorinfoDefTest, TwelveLinesComeBackAsTwelve) {
  Place("DORINFO1.DEF", Join({kBase.begin(), kBase.begin() + 12}));
  ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(WrittenLines().size(), 12u);
}

TEST_F(DorinfoDefTest, LinesPastTheFormatKeepTheirPlaces) {
  std::vector<std::string> longer = kBase;
  longer.push_back("HOST EXTRA");
  // Joined with LF alone, so the comparison below also proves that the host's line ends are kept.
  Place("DORINFO1.DEF", Join(longer, "\n"));
  ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  std::vector<std::string> expected = longer;
  expected[10] = " 30";
  // The remaining time is not changed after start-up, so the 45 minutes read come back, with the
  // blank in front.
  expected[11] = " 45";
  EXPECT_EQ(Written(), Join(expected, "\n"));

  // An empty line 13 stays in place when lines follow it.
  longer[12] = "";
  os.FreshVisit();
  Place("DORINFO1.DEF", Join(longer));
  ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  StartUpAfterReader();
  WriteDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  auto out = WrittenLines();
  // Both entries checked below exist only if the empty line and the extra one were written.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(out[13], "HOST EXTRA");
}

// This host writes the rate without " BAUD,N,8,1" and the caller's first word twice.
TEST_F(DorinfoDefTest, SampleOfAHostWritingABareRate) {
  std::string sample = DataFile("e2e/dorinfo-bare-rate/DORINFO4.DEF");
  Place("DORINFO4.DEF", sample);
  // The path is upper-cased while the file keeps the name it was placed under, so the file must be
  // found whatever the case of its letters.
  os.visit.setup.DropFilePath = Upper(path);
  ReadDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  // A bare rate has no blank to end it, so it reads as no rate at all, just like "LOCAL" alone in
  // the line rules.
  EXPECT_EQ(os.visit.caller.BaudText, "");
  EXPECT_EQ(os.visit.caller.UserName, "mreyes mreyes");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Tacoma, WA");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 30);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 546);
  StartUpAfterReader();
  EXPECT_FALSE(os.visit.caller.LocalMode);
  os.visit.caller.MinutesRemaining = 540;
  WriteDorinfoDef(os.visit.caller, os.visit.setup.DropFilePath);
  // Taken from the sample itself, so apart from the level and the minutes every line must match
  // the host's, including the bare rate.
  std::vector<std::string> expected = Lines(sample);
  expected[10] = " 30";
  expected[11] = " 540";
  EXPECT_EQ(Written(), Join(expected));
}

TEST_F(DorinfoDefTest, RefusedFilesAreLeftAsTheyWere) {
  // Builds a file that differs from the base in one 1-based line, so the expected error can come
  // from that line alone.
  auto with = [](int number, const std::string& text) { return WithLine(kBase, number, text); };
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(4, "C1"), errnum::kIllegalFunctionCall);
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(4, ""), errnum::kIllegalFunctionCall);
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(4, "COM16"), errnum::kIllegalFunctionCall);
  // DOOR.SYS accepts this word as its port line, but here a local caller is shown by COM0 or by
  // the rate, so it is refused.
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(4, "LOCAL"), errnum::kIllegalFunctionCall);
  // The minutes are held in 16 bits, which end at 32767. The level on the next line has 32 bits,
  // so it takes 3000000000 to overflow it.
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(12, "40000"), errnum::kOverflow);
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", with(11, "3000000000"), errnum::kOverflow);
  ExpectReadError(ReadDorinfoDef, "DORINFO1.DEF", std::string("\x01\x02\x03\r\n\xfe\xfe", 7),
                errnum::kIllegalFunctionCall);
}

TEST_F(DorinfoDefTest, MissingFileIsError53AtLocation40) { ExpectMissing(ReadDorinfoDef, "DORINFO1.DEF", 40); }

}  // namespace
