// The telnet stage: what reaches the door as data, what it answers, and how its text goes out.
#include "platform/terminal/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera::platform {
namespace {

using namespace telnet;

// Gives the three bytes of one option command. The casts are required because a braced list of
// char accepts no narrowing from std::uint8_t.
std::string Cmd(std::uint8_t command, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(option)};
}
// The body goes in as it stands, with nothing doubled here. A body that contains 0xFF must
// therefore bring it already doubled, or the stage would read it as the start of a command.
std::string Sb(std::string body) {
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb)} + body +
         std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}
// The explicit length keeps the NUL bytes, since a plain literal would end after its first byte.
// Each size is two bytes, high byte first: 00 42 is 66 and 00 19 is 25.
const std::string kNaws66 = Sb(std::string("\x1f\x00\x42\x00\x19", 5));  // width 66, height 25

struct Result {
  std::string data, replies;
};

// The bytes given whole, and again cut into pieces of every size: both must agree.
Result Feed(TelnetStage& stage, const std::string& bytes) {
  Result r;
  stage.Receive(bytes, r.data, r.replies);
  return r;
}

// Pieces of one byte put a cut between every two bytes, so inside commands, doubled 0xFF and CR
// pairs too. Each piece size gets a new stage, so nothing half-read carries over from the run
// before. Opening comes first because the replies depend on which requests are already pending.
void ExpectSameAtEveryCut(const std::string& bytes, const Result& expected) {
  for (std::size_t piece = 1; piece <= 4; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    TelnetStage stage;
    stage.Opening();
    Result r;
    // All pieces share one Result, so Receive has to append to both strings rather than replace
    // them. The last piece may be shorter, as substr stops at the end.
    for (std::size_t i = 0; i < bytes.size(); i += piece) stage.Receive(bytes.substr(i, piece), r.data, r.replies);
    EXPECT_EQ(r.data, expected.data);
    EXPECT_EQ(r.replies, expected.replies);
  }
}

TEST(TelnetStageTest, OpeningAsksOnceForWhatADoorNeeds) {
  TelnetStage stage;
  EXPECT_EQ(stage.Opening(), Cmd(kWill, kEcho) + Cmd(kWill, kSuppressGoAhead) + Cmd(kWill, kBinary) +
                                 Cmd(kDo, kSuppressGoAhead) + Cmd(kDo, kBinary) + Cmd(kDo, kWindowSize));
  EXPECT_EQ(stage.Opening(), "");
}

struct InputCase {
  const char* name;
  std::string in;
  std::string data;
  std::string replies;
};

TEST(TelnetStageTest, OnlyTheCallersDataComesThroughHoweverItIsCut) {
  const std::string ff(1, '\xff');
  const InputCase cases[] = {
      {"plain keys", "abc", "abc", ""},
      {"window size between keys", "a" + kNaws66 + "b", "ab", ""},
      {"terminal type", Sb(std::string("\x18\x00", 2) + "XTERM") + "x", "x", ""},
      {"doubled 0xFF is one data byte", "a" + ff + ff + "b", "a" + ff + "b", ""},
      {"0xFF inside a subnegotiation", Sb(std::string("\x1f\xff\xff\x00\x00\x19", 6)) + "k", "k", ""},
      {"CR NUL is one Enter", std::string("a\r\0b", 4), "a\rb", ""},
      {"CR LF is one Enter", "a\r\nb", "a\rb", ""},
      {"bare LF and NUL stay keys", std::string("\n\0", 2), std::string("\n\0", 2), ""},
      {"two Enters", std::string("\r\0\r\0", 4), "\r\r", ""},
      {"NOP, go-ahead, are-you-there", "\xff\xf1" "a\xff\xf9\xff\xf6" "b", "ab", ""},
      {"answers to our requests need none", Cmd(kDo, kEcho) + Cmd(kDo, kSuppressGoAhead) + Cmd(kDo, kBinary) +
                                                Cmd(kWill, kSuppressGoAhead) + Cmd(kWill, kBinary) + "y",
       "y", ""},
      {"the window size agreed, other offers refused", Cmd(kWill, kWindowSize) + Cmd(kWill, kTerminalType) + "P", "P",
       Cmd(kDont, kTerminalType)},
      {"other requests refused", Cmd(kDo, kTerminalType) + Cmd(kDo, 200), "", Cmd(kWont, kTerminalType) + Cmd(kWont, 200)},
      {"client asking to echo itself refused", Cmd(kWill, kEcho), "", Cmd(kDont, kEcho)},
      {"refusal of a refused option not answered", Cmd(kDont, kTerminalType) + Cmd(kWont, kTerminalType), "", ""},
      {"unclosed subnegotiation ends at the next command", "\xff\xfa\x1f\x00" + Cmd(kWill, kTerminalType) + "z",
       "z", Cmd(kDont, kTerminalType)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAtEveryCut(c.in, {c.data, c.replies});
  }
}

TEST(TelnetStageTest, AgreedOptionsAreNeverAnsweredAgain) {
  TelnetStage stage;
  stage.Opening();
  // The client agrees, asks again, withdraws and asks once more: one answer per real change.
  std::string in = Cmd(kDo, kEcho) + Cmd(kDo, kEcho) + Cmd(kDont, kEcho) + Cmd(kDont, kEcho) + Cmd(kDo, kEcho);
  // The first DO answers the offer made by Opening and the second changes nothing, so both pass
  // silently. The first DONT turns echo off and gets WONT, the repeat gets nothing, and the last
  // DO turns it on again and gets WILL.
  EXPECT_EQ(Feed(stage, in).replies, Cmd(kWont, kEcho) + Cmd(kWill, kEcho));
  // A refusal of our own request is taken without a word.
  EXPECT_EQ(Feed(stage, Cmd(kWont, kBinary) + Cmd(kDont, kBinary)).replies, "");
}

// A host that negotiated before the door (a connection handed over) sends no opening: a client's
// own offer of its window size is taken all the same, and its reports follow.
TEST(TelnetStageTest, AWindowSizeOfferedUnaskedIsTaken) {
  TelnetStage stage;
  const Result r = Feed(stage, Cmd(kWill, kWindowSize) + kNaws66);
  EXPECT_EQ(r.replies, Cmd(kDo, kWindowSize));
  EXPECT_EQ(stage.Height(), 25);
  EXPECT_EQ(Feed(stage, Cmd(kWill, kWindowSize)).replies, "");  // agreed once, not again
}

TEST(TelnetStageTest, EscapingNothingGivesNothing) {
  TelnetStage stage;
  EXPECT_EQ(stage.Escape(std::string_view()), "");
  EXPECT_EQ(stage.Escape(""), "");
}

TEST(TelnetStageTest, ReportsAreKept) {
  TelnetStage stage;
  Feed(stage, kNaws66 + Sb(std::string("\x18\x00", 2) + "VT100"));
  EXPECT_EQ(stage.Width(), 66);
  EXPECT_EQ(stage.Height(), 25);
  EXPECT_EQ(stage.TerminalType(), "VT100");
  Feed(stage, Sb(std::string("\x1f\x01\x00\x00\x30", 5)));  // a resize to 256 x 48
  // The width bytes 01 00 give 1 * 256 + 0, so a stage that lost the high byte would report 0
  // here.
  EXPECT_EQ(stage.Width(), 256);
  EXPECT_EQ(stage.Height(), 48);
}

TEST(TelnetStageTest, OutgoingTextIsEscaped) {
  TelnetStage stage;
  stage.Opening();
  const std::string text("\xdb\xff" "a\r\n\rb\r", 8);
  // Before the client takes binary data, a CR alone goes out as CR NUL.
  EXPECT_EQ(stage.Escape(text), std::string("\xdb\xff\xff" "a\r\n\r\0b\r\0", 11));
  // Feed drops the replies here; only the change of mode matters. The 0xFF is still doubled
  // afterwards, while the lone CRs lose their NUL, which makes 9 bytes instead of 11.
  Feed(stage, Cmd(kDo, kBinary));
  EXPECT_EQ(stage.Escape(text), std::string("\xdb\xff\xff" "a\r\n\rb\r", 9));
}

// DO and DONT decide how the door may send, so they alone change what Escape does. The WONT in the
// last case concerns the client's own sending and leaves the CR bare. A refusal at once gets no
// reply, but withdrawing an option already taken is a change and gets WONT.
TEST(TelnetStageTest, AClientThatRefusesBinaryGetsCrNulFromThenOn) {
  const std::string cr_nul("x\r\0", 3);
  struct Case {
    const char* name;
    std::string answers;
    std::string replies;
    std::string sent;
  } cases[] = {
      {"refused at once", Cmd(kDont, kBinary), "", cr_nul},
      {"taken, then withdrawn", Cmd(kDo, kBinary) + Cmd(kDont, kBinary), Cmd(kWont, kBinary), cr_nul},
      {"taken; the client keeps its own side plain", Cmd(kDo, kBinary) + Cmd(kWont, kBinary), "", "x\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetStage stage;
    stage.Opening();
    EXPECT_EQ(Feed(stage, c.answers).replies, c.replies);
    EXPECT_EQ(stage.Escape("x\r"), c.sent);
  }
}

// What may go to the connection as it is: exactly what Escape would give back unchanged.
TEST(TelnetStageTest, TextPassesUnchangedOnlyWhereEscapingChangesNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool plain, binary;  // passes unchanged before and after the client takes binary data
  } cases[] = {
      {"nothing", "", true, true},
      {"art", "\x1b[1;33m\xdb\xb2\xb1 text", true, true},
      {"CR LF line ends", "one\r\ntwo\r\n", true, true},
      {"a 0xFF", "a\xff" "b", false, false},
      {"a 0xFF last", "ab\xff", false, false},
      {"a lone CR", "over\rtyped", false, true},
      {"a CR last", "line\r", false, true},
      {"CR CR LF", "\r\r\n", false, true},
  };
  TelnetStage stage;
  stage.Opening();
  for (const bool binary : {false, true}) {
    if (binary) Feed(stage, Cmd(kDo, kBinary));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ""));
      EXPECT_EQ(stage.PassesUnchanged(c.text), binary ? c.binary : c.plain);
      EXPECT_EQ(stage.PassesUnchanged(c.text), stage.Escape(c.text) == c.text);
    }
  }
}

}  // namespace
}  // namespace tessera::platform
