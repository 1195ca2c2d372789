// The caller's UTF-8: every CP437 byte out and back, and keys whose bytes arrive in pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/cp437.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace {

using platform::Cp437TextToUtf8;
using platform::UnicodeToCp437;
using platform::Utf8KeyDecoder;

std::string Keys(Utf8KeyDecoder& decoder, const std::string& bytes) {
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c));
  std::string keys;
  while (decoder.KeyReady()) keys += static_cast<char>(decoder.TakeKey());
  return keys;
}

TEST(CallerEncoding, EveryByteGoesOutAndComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::string wire = Cp437TextToUtf8(byte);
    if (b < 0x80) {
      EXPECT_EQ(wire, byte) << b;  // ASCII and controls, ESC included, pass as they are
    } else {
      EXPECT_EQ(wire, platform::Cp437ToUtf8(static_cast<std::uint8_t>(b))) << b;
      EXPECT_GE(wire.size(), 2u) << b;
      EXPECT_EQ(UnicodeToCp437(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
    }
    Utf8KeyDecoder decoder;
    EXPECT_EQ(Keys(decoder, wire), byte) << b;  // one key per character
  }
}

TEST(CallerEncoding, KnownGlyphsAndSequencesOnTheWire) {
  struct Case { std::string cp437, utf8; } cases[] = {
      {"\xB3\xC4\xDA\xDB", "\u2502\u2500\u250C\u2588"},  // lines and a full block
      {"\x82\xE1\xFF", "\u00E9\u00DF\u00A0"},
      {"\x1b[1;37;40m\x1b[2J\x1b[H\r\n\b \b\a\f", "\x1b[1;37;40m\x1b[2J\x1b[H\r\n\b \b\a\f"},
      {"\x1b[0;33m\xB0\xB1\xB2\x1b[5;23H", "\x1b[0;33m\u2591\u2592\u2593\x1b[5;23H"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437TextToUtf8(c.cp437), c.utf8);
}

TEST(CallerEncoding, KeysWithoutACp437FormBecomeQuestionMarks) {
  struct Case { std::string typed, keys; } cases[] = {
      {"\u20AC", "?"},                // the euro sign
      {"\U0001F600a", "?a"},          // four bytes, one key
      {"\u263A", "?"},                // the glyph PCs draw for 01h is not Ctrl-A
      {"\x80x", "?x"},                // a stray continuation byte
      {"\xC3x", "?x"},                // a sequence cut short: one "?", then the byte
      {"\xC0\x80", "?"},              // overlong NUL
      {"\xED\xA0\x80", "?"},          // a surrogate
      {"\xFFq", "?q"},
      {"caf\xC3\xA9\r", "caf\x82\r"},
  };
  for (const auto& c : cases) {
    Utf8KeyDecoder decoder;
    EXPECT_EQ(Keys(decoder, c.typed), c.keys) << c.typed;
  }
}

TEST(CallerEncoding, CharactersSplitAcrossReadsWaitForTheirRest) {
  // Every way to cut "aé█" in two, as reads from the line may.
  const std::string typed = "a\xC3\xA9\xE2\x96\x88";
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    Utf8KeyDecoder decoder;
    std::string first = Keys(decoder, typed.substr(0, cut));
    std::string second = Keys(decoder, typed.substr(cut));
    EXPECT_EQ(first + second, "a\x82\xDB") << cut;
    EXPECT_EQ(first.size(), cut >= 6 ? 3u : cut >= 3 ? 2u : cut >= 1 ? 1u : 0u) << cut;
  }
  Utf8KeyDecoder decoder;
  EXPECT_EQ(Keys(decoder, "\xE2\x96"), "");
  decoder.Reset();  // typed-ahead input thrown away takes a half character with it
  EXPECT_EQ(Keys(decoder, "\x88z"), "?z");
}

}  // namespace
