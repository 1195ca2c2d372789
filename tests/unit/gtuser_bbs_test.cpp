/*
 * Checks how the single line of a GTUSER.BBS drop file becomes the caller's fields, and which
 * error a bad or missing file gives. The field tests pass a line through Read, which places the
 * file and runs ReadGtuserBbs on a fresh visit; the host's sample is placed directly, so that its
 * own bytes are compared. The minutes left depend on the fake clock as well as on the line, so a
 * test that needs another time sets it before reading.
 */
#include <functional>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/dropfiles/drop_file_table.h"
#include "line_format_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

using namespace linetest;

namespace {

// Ten fields parted by nine blanks. Of the two numbers after the date, the first is the event
// limit; the last field is the time the door was opened.
const std::string kLine = "B JANE DOE A,C 9600,2400 ANSI 07-15-96 60 45 14:00";

class GtuserBbsTest : public LineFormatTest {
 protected:
  // Start-up has taken the port and node from the configuration file before the reader runs.
  void Read(const std::string& line) {
    // A fresh visit keeps one case's fields from reaching the next: the table expects an empty
    // port rate for a lone 14400, although the case before it read 38400 there.
    os.FreshVisit();
    os.visit.caller.ComPort = 2;
    os.visit.caller.NodeNumber = 4;
    Place("GTUSER.BBS", line + "\r\n");
    ReadGtuserBbs(os.visit.caller, os.visit.setup.DropFilePath);
  }
};

TEST_F(GtuserBbsTest, ReadsTheFieldsOfTheLine) {
  Read(kLine);
  EXPECT_EQ(os.visit.caller.DropFileKind, kGtuserBbsKind);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 51);
  EXPECT_EQ(os.visit.caller.UserFirstName, "JANE");
  EXPECT_EQ(os.visit.caller.UserLastName, "DOE");
  EXPECT_EQ(os.visit.caller.UserName, "JANE DOE");
  EXPECT_EQ(os.visit.caller.DteRateText, "9600");
  EXPECT_EQ(os.visit.caller.BaudText, "2400");
  EXPECT_FALSE(os.visit.caller.LocalMode);
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "07-15-96");
  EXPECT_EQ(os.visit.caller.CallTime, "14:00");
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 840);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 42);  // the smaller of 60 and 45, less 3 minutes since 14:00
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  EXPECT_EQ(os.visit.caller.ComPort, 2);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.TimesOn, 0);
  EXPECT_EQ(os.visit.caller.Password, "");
  EXPECT_EQ(Written(), kLine + "\r\n");
}

// The level is 63 less the character's place, counted from 1, in 0-9, A-Z, a-z: B is twelfth and
// gives 51, z is 62nd and gives 1. A character outside that run counts as place 0 and gives 63.
TEST_F(GtuserBbsTest, SecurityLevelFromTheFirstCharacter) {
  const std::pair<char, int> levels[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'B', 51}, {'Z', 27},
                                         {'a', 26}, {'z', 1},  {'#', 63}, {'~', 63}};
  for (const auto& [c, level] : levels) {
    SCOPED_TRACE(std::string(1, c));
    Read(std::string(1, c) + kLine.substr(1));
    EXPECT_EQ(os.visit.caller.SecurityLevel, level);
  }
}

TEST_F(GtuserBbsTest, FieldRules) {
  struct Case {
    const char* name;
    std::string line;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a last name of ; is one blank", "B JANE ; A,C 9600 ANSI 07-15-96 60 45 14:00",
       [&] {
         EXPECT_EQ(os.visit.caller.UserLastName, " ");
         EXPECT_EQ(os.visit.caller.UserName, "JANE  ");
       }},
      {"LOCAL in the rate field is a caller at the keyboard", "B JANE DOE A,C LOCAL ANSI 07-15-96 60 45 14:00",
       [&] {
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_TRUE(os.visit.caller.LocalMode);
       }},
      {"LOCAL after a port rate", "B JANE DOE A,C 38400,LOCAL ANSI 07-15-96 60 45 14:00",
       [&] {
         EXPECT_EQ(os.visit.caller.DteRateText, "38400");
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
       }},
      {"one rate leaves the port rate alone", "B JANE DOE A,C 14400 ANSI 07-15-96 60 45 14:00",
       [&] {
         EXPECT_EQ(os.visit.caller.BaudText, "14400");
         EXPECT_EQ(os.visit.caller.DteRateText, "");
       }},
      {"ASCII gives no colour", "B JANE DOE A,C 9600 ASCII 07-15-96 60 45 14:00",
       [&] { EXPECT_FALSE(os.visit.caller.GraphicsCapable); }},
      {"a date padded with a blank", "B JANE DOE A,C 9600 ANSI  1-09-24 60 45 14:00",
       [&] {
         // The pad puts two blanks in a row, which must not count as an empty field: 42 shows that
         // 60 and 45 were still found in their places.
         EXPECT_EQ(os.visit.caller.LastDateCalled, "1-09-24");
         EXPECT_EQ(os.visit.caller.MinutesLeft, 42);
       }},
      {"the event limit when it is smaller", "B JANE DOE A,C 9600 ANSI 07-15-96 20 45 14:00",
       [&] { EXPECT_EQ(os.visit.caller.MinutesLeft, 17); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read(c.line);
    c.check();
  }
}

TEST_F(GtuserBbsTest, TimeSpentSinceTheDoorWasOpenedIsTakenOff) {
  // Read leaves the clock alone, so it is set first. The 20 minutes since 10:00 come off the
  // smaller limit: 45 - 20 = 25.
  os.clock.Set(10, 20, 0);
  Read("B JANE DOE A,C 9600 ANSI 07-15-96 60 45 10:00");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 25);

  // Opened ten minutes before midnight, started ten minutes after it: 20 minutes spent.
  os.clock.Set(0, 10, 0);
  // In minutes of the day, 10 - 1430 is -1420; adding a day of 1440 gives the 20.
  Read("B JANE DOE A,C 9600 ANSI 07-15-96 60 45 23:50");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 25);
}

TEST_F(GtuserBbsTest, SampleOfTheHost) {
  os.clock.Set(9, 4, 37);
  os.visit.caller.ComPort = 2;
  os.visit.caller.NodeNumber = 4;
  std::string sample = DataFile("e2e/gtuser/GTUSER.BBS");
  Place("GTUSER.BBS", sample);
  // Only a lookup that ignores letter case finds the file by this path.
  os.visit.setup.DropFilePath = Upper(path);
  ReadGtuserBbs(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 50);
  EXPECT_EQ(os.visit.caller.UserName, "MORGAN REYES");
  EXPECT_EQ(os.visit.caller.DteRateText, "28800");
  EXPECT_EQ(os.visit.caller.BaudText, "57600");
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "11-09-24");
  EXPECT_EQ(os.visit.caller.CallTime, "09:04");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(Written(), sample);
}

TEST_F(GtuserBbsTest, BadFilesAreLeftAsTheyWere) {
  // Eight fields, nine blanks needed.
  ExpectReadError(ReadGtuserBbs, "GTUSER.BBS", "B JANE DOE A,C 9600 ANSI 07-15-96 60\r\n",
                  errnum::kIllegalFunctionCall);
  ExpectReadError(ReadGtuserBbs, "GTUSER.BBS", "", errnum::kIllegalFunctionCall);
  // 40000 is above 32767, the top of a signed 16-bit integer.
  ExpectReadError(ReadGtuserBbs, "GTUSER.BBS", "B JANE DOE A,C 9600 ANSI 07-15-96 40000 45 14:00\r\n",
                  errnum::kOverflow);
  // -32768 still fits, so it is the subtraction that overflows: with the clock at 14:03, an
  // opening at 14:30 counts as yesterday's, 1413 minutes ago.
  ExpectReadError(ReadGtuserBbs, "GTUSER.BBS", "B JANE DOE A,C 9600 ANSI 07-15-96 -32768 45 14:30\r\n",
                  errnum::kOverflow);
  // The length is given because the text starts with a NUL, where a plain C string would end.
  ExpectReadError(ReadGtuserBbs, "GTUSER.BBS", std::string("\x00\xff\x1b\x7f\r\n\x80 \x81", 9),
                  errnum::kIllegalFunctionCall);
}

TEST_F(GtuserBbsTest, MissingFileIsError53AtLocation45) { ExpectMissing(ReadGtuserBbs, "GTUSER.BBS", 45); }

}  // namespace
