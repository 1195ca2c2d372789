// The kit's dates (parsed from drop files, formatted by the door's own format, durations in
// words), the continue prompt alone, the light-bar menu, and the door's own status text.
#include <gtest/gtest.h>

#include "tessera/caller.h"
#include "tessera/door.h"
#include "tessera/dates.h"
#include "tessera/keys.h"
#include "tessera/menu.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "unit/test_platform.h"

namespace {

TEST(Dates, DropFileDatesParseOrAreNotKnown) {
  struct Case {
    const char* text;
    tessera::Date date;
  } cases[] = {
      {"07-15-96", {1996, 7, 15}},   {"01/04/27", {2027, 1, 4}}, {"12-31-1999", {1999, 12, 31}},
      {"01-01-80", {1980, 1, 1}},    {"12-31-79", {2079, 12, 31}},
      {" 02-29-00 ", {2000, 2, 29}}, {"02-29-1900", {}},         {"13-01-96", {}},
      {"00-10-96", {}},              {"07-32-96", {}},           {"7-15-96", {}},
      {"07-15/96", {}},              {"", {}},                   {"ab-cd-ef", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tessera::ParseDate(c.text), c.date) << c.text;
}

TEST(Dates, FormattedByTheDoorsOwnFormat) {
  EXPECT_EQ(tessera::FormatDate({2027, 1, 4}, "%A %d %B %Y"), "Monday 04 January 2027");
  EXPECT_EQ(tessera::FormatDate({1996, 7, 15}, "%a %m/%d/%y %H:%M:%S", 14 * 3600 + 3 * 60 + 22), "Mon 07/15/96 14:03:22");
  EXPECT_EQ(tessera::FormatDate({}, "%Y"), "");
  EXPECT_EQ(tessera::FormatDate({2000, 1, 1}, std::string(300, 'x') + "%Y").size(), 304u);
}

TEST(Dates, DurationsInWords) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "0 seconds"},          {1, "1 second"},           {45, "45 seconds"},
               {65, "1 minute 5 seconds"}, {3600, "1 hour"},         {7800, "2 hours 10 minutes"},
               {273600, "3 days 4 hours"}, {86400 + 59, "1 day"},    {-5, "0 seconds"}};
  for (const Case& c : cases) EXPECT_EQ(tessera::DurationText(c.seconds), c.text) << c.seconds;
}

TEST_F(KitTest, NowIsTheDoorsClockAndTheCallersDatesComeFromTheDropFile) {
  EXPECT_EQ(tessera::Now(door, "%Y-%m-%d %H:%M:%S"), "1996-07-15 14:03:22");
  EXPECT_EQ(tessera::Today(door), (tessera::Date{1996, 7, 15}));
  os.visit.caller.LastDateCalled = "07-01-96";
  os.visit.caller.LastCallTime = "21:15";
  os.visit.caller.BirthDate = "03/09/70";
  os.visit.caller.ExpirationDate = "00/00/00";
  const tessera::CallerView caller = tessera::Caller(door);
  EXPECT_EQ(caller.last_call, (tessera::Date{1996, 7, 1}));
  EXPECT_EQ(caller.last_call_time, "21:15");
  EXPECT_EQ(caller.birth_date, (tessera::Date{1970, 3, 9}));
  os.visit.caller.BirthDate = "03/09/96";
  EXPECT_EQ(tessera::Caller(door).birth_date, (tessera::Date{1996, 3, 9}));
  os.visit.caller.BirthDate = "03/09/97";  // not born yet in 1997: a century before
  EXPECT_EQ(tessera::Caller(door).birth_date, (tessera::Date{1897, 3, 9}));
  EXPECT_FALSE(caller.expires.Known());
}

TEST_F(KitTest, TheContinuePromptAloneWaitsForEnter) {
  os.kit.Receive("x\r");
  tessera::PressEnterToContinue(door);
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Press ("), std::string::npos) << sent;
  EXPECT_NE(sent.find("ENTER"), std::string::npos) << sent;
  EXPECT_FALSE(os.kit.ByteWaiting());
}

TEST_F(KitTest, AnAnsiCallersMenuHasABarTheArrowsMoveAndEnterPicks) {
  const tessera::Menu menu{.title = "Main", .items = {{'V', "Vote"}, {'C', "Comment"}, {'Q', "Quit"}}};
  struct Case {
    const char* keys;
    char picked;
  } cases[] = {
      {"\x1b[B\x1b[B\x1b[A\r", 'C'},  // down, down, up: the second item
      {"\x1b[A\r", 'Q'},                // up from the first wraps to the last
      {"\x1b[Bv", 'V'},                  // a hot key still picks its own item
      {"x\x1b[D\r", 'V'},               // other keys leave the bar where it is
  };
  for (const Case& c : cases) {
    os.kit.Receive(c.keys);
    EXPECT_EQ(tessera::ShowMenu(door, menu), c.picked) << c.keys;
    const std::string sent = os.kit.TakeSent();
    // The bar is the item's whole line in black on cyan, as wide as the widest item.
    EXPECT_NE(sent.find("\x1b[0;30;46m [V] Vote    "), std::string::npos) << sent;
  }
  os.kit.Receive("\x1b[B\r");
  tessera::ShowMenu(door, menu);
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("\x1b[0;30;46m [C] Comment "), std::string::npos) << sent;
}

TEST_F(KitTest, APlainCallerOrAMenuTallerThanTheScreenGetsTheListAlone) {
  tessera::Menu tall;
  for (char key = 'A'; key <= 'V'; ++key) tall.items.push_back({key, "item"});
  for (bool ansi : {false, true}) {
    os.visit.caller.AnsiMode = ansi;
    const tessera::Menu& menu = ansi ? tall : tessera::Menu{.items = {{'V', "Vote"}, {'C', "Comment"}}};
    os.kit.Receive("\x1b[B\rc");  // arrows and Enter pick nothing in a list
    EXPECT_EQ(tessera::ShowMenu(door, menu), 'C') << ansi;
    EXPECT_EQ(os.kit.TakeSent().find("30;46m"), std::string::npos) << ansi;
  }
}

TEST_F(KitTest, ATallCallersScreenHoldsATallerBar) {
  tessera::Menu tall;  // 22 items and its title and prompt: more than 23 rows, fewer than 50
  for (char key = 'A'; key <= 'V'; ++key) tall.items.push_back({key, "item"});
  tessera::detail::SetCallerScreen(os.visit, 50, 80);
  os.kit.Receive("\x1b[B\r");
  EXPECT_EQ(tessera::ShowMenu(door, tall), 'B');
  EXPECT_NE(os.kit.TakeSent().find("30;46m"), std::string::npos);
}

TEST_F(KitTest, TheDoorsOwnStatusTextTakesTheMiddleOfRow24AndTheKitsFieldsStay) {
  os.visit.caller.LocalDisplay = true;
  os.visit.setup.ProgramName = "Harrumph";
  os.visit.setup.ProgramVersion = "v1.0";
  os.visit.caller.UserName = "Pat Doe";
  os.visit.caller.CallTime = "13:45";
  tessera::SetStatusText(door, "Booth 1.0: voting");
  const std::string row = Row(os, 24);
  EXPECT_NE(row.find("Pat Doe"), std::string::npos) << row;
  EXPECT_EQ(row.find("Harrumph"), std::string::npos) << row;
  EXPECT_EQ(row.find("Booth 1.0: voting"), static_cast<std::size_t>((79 - 17) / 2 - 1)) << row;
  EXPECT_EQ(row.substr(74, 5), "13:45") << row;
  // Too long a text stops short of the minutes used; "" gives the door's name and version back.
  tessera::SetStatusText(door, std::string(100, '#'));
  EXPECT_EQ(Row(os, 24).substr(66, 4), "#   ") << Row(os, 24);
  tessera::SetStatusText(door, "");
  EXPECT_NE(Row(os, 24).find("Harrumphv1.0"), std::string::npos) << Row(os, 24);
}

}  // namespace
