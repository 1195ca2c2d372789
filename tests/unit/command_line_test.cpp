// The door's command line: options, the configuration path and the forced encodings.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

TEST_F(SessionTest, CommandLineOptionsAreWordsOfTheirOwn) {
  struct Case { std::string line; std::string path; bool local, fossil; int irq; } cases[] = {
      {"C:\\DOORS\\DOOR.CFG /FD", "C:\\DOORS\\DOOR.CFG", false, true, 0},
      {"C:\\DOORS\\DOOR.CFG /5 /FD", "C:\\DOORS\\DOOR.CFG", false, true, 5},
      {"C:\\DOORS\\DOOR.CFG *", "C:\\DOORS\\DOOR.CFG", false, false, 0},
      {"LOCAL", "", true, false, 0},
      {"/USR/LOCAL/BBS/DOOR.CFG", "/USR/LOCAL/BBS/DOOR.CFG", false, false, 0},
      {"/HOME/FDOORS/DOOR.CFG", "/HOME/FDOORS/DOOR.CFG", false, false, 0},
      {"door.cfg local", "door.cfg", true, false, 0},
      {"DOOR.CFG /5 /7", "DOOR.CFG", false, false, 5},
      {"/FD /5", "/FD", false, false, 5},  // the first word is the path, whatever it looks like
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.config_path, c.path) << c.line;
    EXPECT_EQ(o.local, c.local) << c.line;
    EXPECT_EQ(o.fossil, c.fossil) << c.line;
    EXPECT_EQ(IrqNumber(o), c.irq) << c.line;
  }
  ::setenv("IRQ", "7", 1);
  EXPECT_EQ(IrqNumber(ParseCommandLine("C:\\DOORS\\DOOR.CFG *%IRQ%")), 7);
  EXPECT_EQ(IrqNumber(ParseCommandLine("C:\\DOORS\\DOOR.CFG /5 *%IRQ%")), 7);  // %IRQ% wins
  ::setenv("IRQ", "100000", 1);
  auto too_large = ParseCommandLine("C:\\DOORS\\DOOR.CFG *%IRQ%");  // reading the words never fails
  EXPECT_THROW(IrqNumber(too_large), DoorError);
  ::unsetenv("IRQ");
  EXPECT_EQ(CommandLineText({"  c:\\doors\\door.cfg", "/fd"}), "C:\\DOORS\\DOOR.CFG /FD");
}

TEST_F(SessionTest, FirstWordWithTwoDashesIsAnOptionNeverThePath) {
  struct Case { std::string line, path, option; bool local; } cases[] = {
      {"--HELP", "", "--HELP", false},
      {"--WATCH 2 /FD", "", "--WATCH", false},
      {"--", "", "--", false},
      {"-X.CFG /FD", "-X.CFG", "", false},         // one dash: a file name like any other
      {"DOOR.CFG --HELP", "DOOR.CFG", "", false},  // only the first word is the program's
      {"LOCAL --HELP", "", "", true},
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.config_path, c.path) << c.line;
    EXPECT_EQ(o.option, c.option) << c.line;
    EXPECT_EQ(o.local, c.local) << c.line;
  }
}

TEST_F(SessionTest, EncodingWordsForceTheCallersEncoding) {
  struct Case { std::string line; bool utf8, cp437; } cases[] = {
      {"door.cfg /utf8", true, false},
      {"door.cfg /Cp437 /FD", false, true},
      {"door.cfg /UTF8 /CP437", false, true},  // the last word decides
      {"/UTF8", false, false},                 // the path, not the option
      {"/BBS/UTF8/DOOR.CFG /UTF-8 /UTF8X", false, false},
  };
  for (const auto& c : cases) {
    auto o = ParseCommandLine(c.line);
    EXPECT_EQ(o.utf8, c.utf8) << c.line;
    EXPECT_EQ(o.cp437, c.cp437) << c.line;
  }
}

}  // namespace
