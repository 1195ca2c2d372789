// DOOR32.SYS read: the three comm types, the line rules, emulations, bad files, and no write-back.
#include <functional>

#include "drop_file_fixture.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/end_door.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// A telnet caller as hosts write it: the socket is descriptor 5.
std::vector<std::string> TelnetDoor32() {
  return {"2", "5", "38400", "Host BBS 2.1", "17", "Morgan Reyes", "Gripey", "55", "23", "1", "4"};
}

struct Door32SysTest : DropFileTest {
  void SetUp() override {
    DropFileTest::SetUp();
    os.visit.setup.DropFilePath = dir.File("DOOR32.SYS");
  }
  // Gives the number of the DoorError that the read throws, or 0 when the read succeeds. Any other
  // exception type passes through and fails the test.
  std::int16_t ReadError() {
    try {
      ReadDoor32Sys(os.visit.caller, os.visit.setup.DropFilePath);
    } catch (const DoorError& e) {
      return e.number;
    }
    return 0;
  }
};

struct Door32Case {
  const char* name;
  std::string bytes;
  std::function<void()> check;
};

// Changes are keyed by 1-based line number and must stay within 1 to 11, because the index is not
// checked. They go in before the resize, so a change to a line beyond keep is cut off again.
std::string With(std::vector<std::pair<int, std::string>> changes, std::size_t keep = 11) {
  auto lines = TelnetDoor32();
  for (const auto& [n, text] : changes) lines[static_cast<std::size_t>(n - 1)] = text;
  lines.resize(keep);
  return CrLfText(lines);
}

TEST_F(Door32SysTest, LinesFillTheSession) {
  // The checks capture by reference and run only after the loop below has read the case's file, so
  // they see the session of their own case.
  const Door32Case cases[] = {
      {"telnet socket", With({}),
       [&] {
         EXPECT_EQ(os.visit.caller.DropFileKind, kDoor32SysKind);
         EXPECT_EQ(os.visit.caller.ComPort, 1);
         EXPECT_EQ(os.visit.caller.LineDescriptor, 5);
         EXPECT_TRUE(os.visit.caller.TelnetLine);
         EXPECT_EQ(os.visit.caller.BaudText, "38400");
         EXPECT_EQ(os.visit.caller.UserRecordNumber, 17);
         EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
         EXPECT_EQ(os.visit.caller.AliasName, "Gripey");
         EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
         EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
         EXPECT_TRUE(os.visit.caller.GraphicsCapable);
         EXPECT_EQ(os.visit.caller.NodeNumber, 4);
         EXPECT_TRUE(os.visit.caller.LocalDisplay);
         // The fixture's clock stands at 14:03, which is 14 * 60 + 3 = 843 minutes.
         EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);  // the clock's: the file has no time of call
         EXPECT_EQ(os.visit.caller.BbsName, "");           // line 4 is the host's software
       }},
      {"serial tty", With({{1, "1"}, {2, "3"}, {3, "19200"}}),
       [&] {
         EXPECT_EQ(os.visit.caller.LineDescriptor, 3);
         EXPECT_FALSE(os.visit.caller.TelnetLine);
         EXPECT_EQ(os.visit.caller.BaudText, "19200");
       }},
      {"local", With({{1, "0"}, {2, "0"}, {3, "0"}}),
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 0);
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_FALSE(os.visit.caller.LineDescriptor);
       }},
      {"LF lines, blanks, a Ctrl-Z and lines past 11", LfText({" 2 ", "6", "38400", "", "1", " Ann  Lee ", "al", "10",
                                                              "60", "0", "2", "extra", "more"}) + "\x1a",
       [&] {
         EXPECT_EQ(os.visit.caller.LineDescriptor, 6);
         // Blanks around the name are trimmed, but the two inside it stay.
         EXPECT_EQ(os.visit.caller.UserName, "Ann  Lee");
         EXPECT_EQ(os.visit.caller.NodeNumber, 2);
       }},
      {"short file", CrLfText({"2", "5", "38400", "Host"}),
       [&] {
         EXPECT_EQ(os.visit.caller.LineDescriptor, 5);
         // Lines the file does not reach read as empty: texts become "" and numbers 0.
         EXPECT_EQ(os.visit.caller.UserName, "");
         EXPECT_EQ(os.visit.caller.MinutesLeft, 0);
       }},
      // Never taken for "no descriptor", which would open a serial port in its place.
      {"negative handle", With({{2, "-1"}}), [&] { EXPECT_EQ(os.visit.caller.LineDescriptor, -1); }},
      {"overlong lines", With({{6, std::string(1 << 19, 'n')}, {11, "4" + std::string(5000, ' ') + "th node"}}),
       [&] {
         // The name has 2^19 = 524288 characters and must arrive uncut. The node line shows that a
         // number ends at the first text after it, however far away that text is.
         EXPECT_EQ(os.visit.caller.UserName.size(), 1u << 19);
         EXPECT_EQ(os.visit.caller.NodeNumber, 4);
       }},
      {"unknown type is a plain connection", With({{1, "7"}}), [&] { EXPECT_FALSE(os.visit.caller.TelnetLine); }},
      {"texts where numbers belong read as 0", With({{1, "telnet"}, {9, "lots"}}),
       [&] {
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         EXPECT_EQ(os.visit.caller.MinutesLeft, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    // Set again after FreshVisit, so that a case does not depend on what the new visit holds as
    // its path.
    os.visit.setup.DropFilePath = dir.File("DOOR32.SYS");
    dir.Write("DOOR32.SYS", c.bytes);
    ReadDoor32Sys(os.visit.caller, os.visit.setup.DropFilePath);
    c.check();
  }
}

TEST_F(Door32SysTest, EmulationsOneToFourHaveAnsi) {
  // Both edges of the range are covered: 0 and 5 are outside, 1 and 4 inside. The empty text reads
  // as 0 and so has no graphics.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"2", true}, {"3", true},
                                                        {"4", true},  {"5", false}, {"-1", false}, {"", false}};
  for (const auto& [emulation, graphics] : cases) {
    SCOPED_TRACE(emulation);
    os.FreshVisit();
    os.visit.setup.DropFilePath = dir.File("DOOR32.SYS");
    dir.Write("DOOR32.SYS", With({{10, emulation}}));
    ReadDoor32Sys(os.visit.caller, os.visit.setup.DropFilePath);
    EXPECT_EQ(os.visit.caller.GraphicsCapable, graphics);
    EXPECT_FALSE(os.visit.caller.AnsiMode);  // terminal detection decides
  }
}

TEST_F(Door32SysTest, BadNumbersFailAndChangeNothing) {
  // Each value is past the range of its field. 70000, 40000, -40000 and 99999 do not fit 16 bits
  // (-32768 to 32767), and 3000000000 does not fit 32 bits (up to 2147483647). The 5000 nines must
  // also end as an overflow.
  const std::pair<int, std::string> cases[] = {{1, "70000"}, {2, "3000000000"}, {5, "40000"},
                                               {8, "3000000000"}, {9, "-40000"}, {11, "99999"},
                                               {10, std::string(5000, '9')}};
  for (const auto& [line, text] : cases) {
    SCOPED_TRACE(line);
    os.FreshVisit();
    os.visit.setup.DropFilePath = dir.File("DOOR32.SYS");
    const std::string bytes = With({{line, text}});
    dir.Write("DOOR32.SYS", bytes);
    EXPECT_EQ(ReadError(), errnum::kOverflow);
    EXPECT_EQ(os.visit.caller.UserName, "");
    EXPECT_FALSE(os.visit.caller.LineDescriptor);
    EXPECT_EQ(dir.Read("DOOR32.SYS"), bytes);
  }
}

TEST_F(Door32SysTest, MissingFileIsError53AtLocation32) {
  // SetUp sets the path but writes nothing, so the read finds no file.
  ExpectDoorError([&] { ReadDoor32Sys(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, 32);
}

TEST_F(Door32SysTest, TheEndLeavesTheFileAsTheHostWroteIt) {
  const std::string bytes = With({{1, "0"}});
  dir.Write("DOOR32.SYS", bytes);
  ReadDoor32Sys(os.visit.caller, os.visit.setup.DropFilePath);
  os.visit.caller.MinutesRemaining = 3;
  // EndDoor leaves by throwing DoorExit, so the file can be checked only after the exception is
  // caught here.
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  EXPECT_EQ(dir.Read("DOOR32.SYS"), bytes);
  // A backup or temporary file left beside the host's would appear in this list.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DOOR32.SYS"});
  EXPECT_EQ(os.console.Screen().DumpText().find("Error writing"), std::string::npos);
}

}  // namespace
