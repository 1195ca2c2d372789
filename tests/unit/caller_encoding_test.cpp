// The caller's encoding: every CP437 byte out and back, the door's UTF-8 for either terminal,
// typed bytes that are no character, and characters whose bytes arrive in pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/cp437.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace {

using platform::CallerTextDecoder;
using platform::Cp437TextToUtf8;
using platform::Utf8TextToCp437;

std::string Typed(CallerTextDecoder& decoder, const std::string& bytes, bool utf8 = true) {
  std::string characters;
  for (char c : bytes) characters += decoder.Feed(static_cast<std::uint8_t>(c), utf8);
  return characters;
}

TEST(CallerEncoding, EveryByteGoesOutAndComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string wire = Cp437TextToUtf8(byte);
    if (b < 0x80) {
      EXPECT_EQ(wire, byte) << b;  // ASCII and controls, ESC included, pass as they are
    } else {
      EXPECT_EQ(wire, platform::Cp437ToUtf8(static_cast<std::uint8_t>(b))) << b;
      EXPECT_GE(wire.size(), 2u) << b;
    }
    // The screen files' art reaches a CP437 caller as it was, whichever way it went inside.
    EXPECT_EQ(Utf8TextToCp437(wire), byte) << b;
    // A UTF-8 caller typing the glyph and a CP437 caller typing the byte give the same letter.
    CallerTextDecoder utf8, cp437;
    EXPECT_EQ(Typed(utf8, wire), wire) << b;
    EXPECT_EQ(Typed(cp437, byte, false), wire) << b;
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

TEST(CallerEncoding, TheDoorsTextForEachTerminal) {
  struct Case { std::string text, cp437, utf8; } cases[] = {
      {"Caf\u00E9 \u2014 ok", "Caf\x82 - ok", "Caf\u00E9 \u2014 ok"},
      {"\u201CHi\u201D \u2018x\u2019\u2026", "\"Hi\" 'x'...", "\u201CHi\u201D \u2018x\u2019\u2026"},
      {"\u00C0 \u00D7 \u20AC \u2122", "A x EUR TM", "\u00C0 \u00D7 \u20AC \u2122"},
      {"\u65E5\U0001F600", "??", "\u65E5\U0001F600"},       // no form at all: "?" for each character
      {"\u263A\u2302", "??", "\u263A\u2302"},            // never a control byte for a control's glyph
      {"\x1b[1;37;40m\r\n\b \b\a", "\x1b[1;37;40m\r\n\b \b\a", "\x1b[1;37;40m\r\n\b \b\a"},
      // Bytes that are no UTF-8 are the CP437 characters they are, for either terminal.
      {"\xDB\xC4 \x82", "\xDB\xC4 \x82", "\u2588\u2500 \u00E9"},
      {"\xC3", "\xC3", "\u251C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::TextForCaller(c.text, false), c.cp437) << c.text;
    EXPECT_EQ(platform::TextForCaller(c.text, true), c.utf8) << c.text;
  }
}

// Text that is ASCII up to some point is passed over in long steps: a letter beyond ASCII is seen
// wherever it falls, in a step or after the last.
TEST(CallerEncoding, ALetterAfterAnyLengthOfAsciiIsStillConverted) {
  for (std::size_t before = 0; before <= 17; ++before) {
    const std::string ascii(before, 'x');
    EXPECT_EQ(Utf8TextToCp437(ascii + "\u00E9y"), ascii + "\x82y") << before;
    EXPECT_EQ(platform::TextForCaller(ascii + "\xDB", true), ascii + "\u2588") << before;
    EXPECT_EQ(platform::Utf8TextCells(ascii + "\u65E5"), before + 2) << before;
  }
}

TEST(CallerEncoding, TypedBytesThatAreNoCharacterAreDropped) {
  struct Case { std::string typed, characters; } cases[] = {
      {"\u20AC", "\u20AC"},                // characters CP437 lacks come through whole
      {"\U0001F600a", "\U0001F600a"},      // four bytes, one character
      {"\x80x", "x"},                      // a stray continuation byte
      {"\xC3" "e", "e"},                   // a sequence cut short: dropped, and the byte read afresh
      {"\xF2" "E", "E"},                   // what a host leaves of a telnet synch
      {"\xE2\x80" "E", "E"},
      {"\xC0\x80", ""},                    // overlong NUL
      {"\xED\xA0\x80", ""},                // a surrogate
      {"\xF4\x90\x80\x80", ""},            // past U+10FFFF
      {"\xFFq", "q"},
      {"caf\xC3\xA9\r", "caf\u00E9\r"},
  };
  for (const auto& c : cases) {
    CallerTextDecoder decoder;
    EXPECT_EQ(Typed(decoder, c.typed), c.characters) << c.typed;
  }
}

TEST(CallerEncoding, CharactersSplitAcrossReadsWaitForTheirRest) {
  // Every way to cut "aé█" in two, as reads from the line may.
  const std::string typed = "a\xC3\xA9\xE2\x96\x88";
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    CallerTextDecoder decoder;
    const std::string first = Typed(decoder, typed.substr(0, cut));
    const std::string second = Typed(decoder, typed.substr(cut));
    EXPECT_EQ(first + second, typed) << cut;
    EXPECT_EQ(first.size(), cut >= 6 ? 6u : cut >= 3 ? 3u : cut >= 1 ? 1u : 0u) << cut;
  }
  CallerTextDecoder decoder;
  EXPECT_EQ(Typed(decoder, "\xE2\x96"), "");
  decoder.Reset();  // typed-ahead input thrown away takes a half character with it
  EXPECT_EQ(Typed(decoder, "\x88z"), "z");
}

TEST(CallerEncoding, CharactersOfTheDoorsText) {
  const std::string text = "a\u00E9\u2014\U0001F600\xFF" "b";  // 1, 2, 3, 4 bytes, a stray byte, 1
  EXPECT_EQ(platform::CharacterCount(text), 6u);
  std::size_t at = 0;
  std::vector<std::size_t> starts;
  for (; at < text.size(); at = platform::NextCharacter(text, at)) starts.push_back(at);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 6, 10, 11}));
  for (std::size_t i = starts.size(); i-- > 1;) EXPECT_EQ(platform::PreviousCharacter(text, starts[i]), starts[i - 1]);
  EXPECT_EQ(platform::FirstCharacters(text, 3), "a\u00E9\u2014");
  // The cells a UTF-8 terminal draws them in: wide ones take two, combining marks none.
  EXPECT_EQ(platform::Utf8TextCells(text), 7u);
  EXPECT_EQ(platform::Utf8TextCells("e\u0301\u65E5\uAC00x"), 6u);
}

TEST(CallerEncoding, HostTextIsUtf8WhenItIsValidElseCp437) {
  EXPECT_EQ(platform::HostTextToUtf8("Zo\xC3\xAB"), "Zo\u00EB");
  EXPECT_EQ(platform::HostTextToUtf8("Zo\x89"), "Zo\u00EB");
  EXPECT_EQ(platform::HostTextToUtf8("Morgan Reyes"), "Morgan Reyes");
  // One byte that is no UTF-8 makes the whole name CP437: its other bytes are not taken apart.
  EXPECT_EQ(platform::HostTextToUtf8("\xC3\xAB\x89"), "\u251C\u00BD\u00EB");
}

}  // namespace
