// CHAIN.TXT read: the host's own 37-line file, the older 31 lines, a caller on the network, the
// line rules, bad files, the node from the configuration, and no write-back.
#include <fstream>
#include <functional>
#include <iterator>

#include "drop_file_fixture.h"
#include "framework/core/door_exit.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/lifecycle/end_door.h"
#include "platform/linux/door_error.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// The sample as the host writes it: 37 lines, LF but for line 20's CR LF, a telnet caller ("KB",
// port 0, remote 1) on a first call ("Never." on line 8).
std::string SampleBytes() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/e2e/chain-txt-telnet/chain.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SampleLines() { return HostLines(SampleBytes()); }

// The sample with lines changed (or added past its end), cut to keep lines when keep is given.
std::string With(std::vector<std::pair<int, std::string>> changes, std::size_t keep = 0, bool crlf = false) {
  // Line numbers count from 1, as in the host's own description of the file. The changes go in
  // first and the cut comes last, so With({}, 12) is simply the sample's first 12 lines. A keep of
  // 0 means no cut, which is why an empty file cannot be asked for this way.
  auto lines = SampleLines();
  for (const auto& [n, text] : changes) {
    if (lines.size() < static_cast<std::size_t>(n)) lines.resize(static_cast<std::size_t>(n));
    lines[static_cast<std::size_t>(n - 1)] = text;
  }
  if (keep != 0) lines.resize(keep);
  return crlf ? CrLfText(lines) : LfText(lines);
}

struct ChainTxtTest : DropFileTest {
  // The path is in capitals and the file on disk in lower case, so a read after Place also has to
  // find the host's name whatever its case. The path is set after FreshVisit, on the visit the
  // test then reads into.
  void Place(const std::string& bytes) {
    os.FreshVisit();
    os.visit.setup.DropFilePath = dir.File("CHAIN.TXT");
    dir.Write("chain.txt", bytes);
  }
  // Turns the outcome into a number a table can hold: the DoorError's number, or 0 when the read
  // went through. Another kind of exception is not caught and fails the test.
  std::int16_t ReadError() {
    try {
      ReadChainTxt(os.visit.caller, os.visit.setup.DropFilePath);
    } catch (const DoorError& e) {
      return e.number;
    }
    return 0;
  }
};

struct ChainCase {
  const char* name;
  std::string bytes;
  std::function<void()> check;
  // Runs between Place and the read. The empty default lets a row leave it out; a std::function
  // holding nothing would throw when called.
  std::function<void()> before = [&] {};
};

// The rows' lambdas capture by reference, so they look at the visit as it stands when the loop
// calls them, not as it was when the table was built.
TEST_F(ChainTxtTest, LinesFillTheSession) {
  const ChainCase cases[] = {
      {"as the host writes it: a telnet caller on port 0, remote, calling for the first time", SampleBytes(),
       [&] {
         EXPECT_EQ(os.visit.caller.DropFileKind, kChainTxtKind);
         EXPECT_EQ(os.visit.caller.UserRecordNumber, 1);
         EXPECT_EQ(os.visit.caller.AliasName, "GRIPEY");
         EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
         EXPECT_EQ(os.visit.caller.LastDateCalled, "");  // "Never.": no date at all
         EXPECT_EQ(os.visit.caller.PageLength, 25);
         EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
         EXPECT_TRUE(os.visit.caller.GraphicsCapable);
         EXPECT_FALSE(os.visit.caller.AnsiMode);  // terminal detection decides
         EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
         EXPECT_EQ(os.visit.caller.ComPort, 1);  // not a local logon, whatever the port line says
         EXPECT_EQ(os.visit.caller.BaudText, "KB");
         EXPECT_EQ(os.visit.caller.DteRateText, "38400");
         EXPECT_EQ(os.visit.caller.BbsName, "Harbor Lights BBS");
         EXPECT_EQ(os.visit.caller.SysopFirstName, "Kim");
         EXPECT_EQ(os.visit.caller.SysopLastName, "Operator");
         EXPECT_EQ(os.visit.caller.NodeNumber, 1);
         EXPECT_TRUE(os.visit.caller.LocalDisplay);
         // 843 is 14:03, as 14 * 60 + 3.
         EXPECT_EQ(os.visit.caller.CallTimeMinutes, 843);  // the clock's: line 24 is the host's logon
         EXPECT_FALSE(os.visit.caller.LineDescriptor);
       }},
      {"a caller who has called before", With({{8, "11/02/24"}}),
       [&] { EXPECT_EQ(os.visit.caller.LastDateCalled, "11-02-24"); }},
      {"a modem caller on port 2", With({{20, "2400"}, {21, "2"}, {31, "2400"}}),
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 2);
         EXPECT_EQ(os.visit.caller.BaudText, "2400");
       }},
      {"31 lines from an older host, CR LF", With({{20, "2400"}, {21, "2"}}, 31, true),
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 2);
         EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
         EXPECT_EQ(os.visit.caller.BbsName, "Harbor Lights BBS");
         EXPECT_EQ(os.visit.caller.DteRateText, "38400");
       }},
      {"at the host's own keyboard", With({{15, "0"}}),
       [&] {
         EXPECT_EQ(os.visit.caller.ComPort, 0);
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
       }},
      // Only an exact 0 is the local console: a garbled line must not hand the visit to it.
      {"a garbled remote line is a caller", With({{15, "yes"}}), [&] { EXPECT_EQ(os.visit.caller.BaudText, "KB"); }},
      {"padded fields, a part minute, no ANSI",
       With({{3, "  Morgan Reyes  "}, {11, " 255 "}, {14, "0"}, {16, "    1439.99"}, {23, " MrBill "}}),
       [&] {
         EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
         EXPECT_EQ(os.visit.caller.SecurityLevel, 255);
         EXPECT_FALSE(os.visit.caller.GraphicsCapable);
         // 1439.99 seconds are 23.9998 minutes; the part minute is dropped, not rounded up to 24.
         EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
         EXPECT_EQ(os.visit.caller.SysopFirstName, "MrBill");
         EXPECT_EQ(os.visit.caller.SysopLastName, "");
       }},
      {"no real name: the alias", With({{3, ""}}), [&] { EXPECT_EQ(os.visit.caller.UserName, "GRIPEY"); }},
      {"lines past 37 kept and ignored, a Ctrl-Z", With({{38, "extra"}, {39, "more"}}) + "\x1a",
       [&] {
         EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
         // Two entries, so the Ctrl-Z after the last line end does not count as a line of its own.
         EXPECT_EQ(os.visit.caller.DropExtraLines, (std::vector<std::string>{"extra", "more"}));
       }},
      {"the configuration's names win", With({}),
       [&] {
         EXPECT_EQ(os.visit.caller.BbsName, "Board");
         EXPECT_EQ(os.visit.caller.SysopFirstName, "Pat");
         // The sysop's two names go together: a first name from the configuration keeps the file's
         // "Operator" from being joined to "Pat".
         EXPECT_EQ(os.visit.caller.SysopLastName, "");
       },
       [&] {
         os.visit.caller.BbsName = "Board";
         os.visit.caller.SysopFirstName = "Pat";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.bytes);
    // After Place, which starts a fresh visit, and before the read, which has to find the
    // configured names already there.
    c.before();
    ReadChainTxt(os.visit.caller, os.visit.setup.DropFilePath);
    c.check();
  }
}

TEST_F(ChainTxtTest, TheNodeComesFromTheConfigurationsLineSix) {
  // The sample read by itself gives node 1, so the 3 below can come only from the sixth
  // configuration line. The path given to FormatOfPath just picks the format; the file read is the
  // one Place wrote.
  Place(With({}));
  const DropFileFormat* format = FormatOfPath("/opt/wwiv/e/3/temp/CHAIN.TXT");
  ASSERT_NE(format, nullptr);
  format->read(os.visit.caller, os.visit.setup.DropFilePath, {"CHAIN.TXT", "", "", "", "", "3"});
  EXPECT_EQ(os.visit.caller.NodeNumber, 3);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
}

TEST_F(ChainTxtTest, BadFilesFailAndChangeNothing) {
  // The overflow rows pass the field's range: 70000 is above 32767, 3000000000 above 2147483647,
  // and 99999999 seconds are 1666666 minutes, too many for 16 bits. The alias with a NUL inside
  // needs its length of 7 spelled out, or the string would end after "GRI".
  const struct {
    const char* name;
    std::string bytes;
    std::int16_t error;
  } cases[] = {
      {"short: no port line", With({}, 12), errnum::kIllegalFunctionCall},
      {"a port that is not one", With({{21, "X"}}), errnum::kIllegalFunctionCall},
      {"a port past 15", With({{21, "16"}}), errnum::kIllegalFunctionCall},
      {"level past 32 bits", With({{11, "3000000000"}}), errnum::kOverflow},
      {"seconds past what the minutes can hold", With({{16, "99999999.00"}}), errnum::kOverflow},
      {"record past 16 bits", With({{1, "70000"}}), errnum::kOverflow},
      {"not text", With({{2, std::string("GRI\0PEY", 7)}}), errnum::kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.bytes);
    EXPECT_EQ(ReadError(), c.error);
    EXPECT_EQ(os.visit.caller.UserName, "");
    EXPECT_EQ(dir.Read("chain.txt"), c.bytes);
  }
}

TEST_F(ChainTxtTest, MissingFileIsError53AtLocation12) {
  os.visit.setup.DropFilePath = dir.File("CHAIN.TXT");
  ExpectDoorError([&] { ReadChainTxt(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, 12);
}

TEST_F(ChainTxtTest, TheEndLeavesTheFileAsTheHostWroteIt) {
  const std::string bytes = With({});
  Place(bytes);
  ReadChainTxt(os.visit.caller, os.visit.setup.DropFilePath);
  // Differs from the 23 minutes in the file, so a write-back would have something to change.
  os.visit.caller.MinutesRemaining = 3;
  // The door ends by throwing DoorExit; catching it here lets the checks on what was left behind
  // run.
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  EXPECT_EQ(dir.Read("chain.txt"), bytes);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"chain.txt"});
  // An attempt to write that failed would also leave the file unchanged, but it would show on the
  // screen.
  EXPECT_EQ(os.console.Screen().DumpText().find("Error writing"), std::string::npos);
}

}  // namespace
