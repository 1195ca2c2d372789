// What a terminal sends for a key, as the PC key code the framework reads.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The tests reach the framework's internals.
using namespace tessera;

namespace {

using platform::DecodeKeyBytes;

// An extended PC key is two bytes, a NUL and then the scan code, so Ext(0x48) is 00 48. The NUL is
// made by count because a plain "\0" literal would convert to an empty string.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Decodes a whole run of bytes as the keyboard does once curses has handed them over.
std::vector<std::string> DecodeAll(std::string_view bytes) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    // The true says no more bytes are coming, so the decoder has to settle even a sequence cut
    // short instead of waiting for its rest.
    const auto decoded = DecodeKeyBytes(bytes, true);
    EXPECT_GT(decoded.used, 0u);
    // EXPECT_GT records a failure but lets the loop go on, so without this break a decoder that
    // used nothing would spin here on the same bytes.
    if (decoded.used == 0) break;
    // Bytes can be used up without making a key, as with ESC [ 2 3 ~, and the loop then goes on to
    // what follows them.
    if (!decoded.key.empty()) keys.push_back(decoded.key);
    bytes.remove_prefix(decoded.used);
  }
  return keys;
}

TEST(KeyDecoder, TerminalBytesGiveThePcKeys) {
  struct Case { std::string bytes; std::vector<std::string> keys; };
  const Case cases[] = {
      {"a", {"a"}}, {"Z", {"Z"}}, {"\x03", {"\x03"}}, {"\t", {"\t"}},
      {"\r", {"\r"}}, {"\n", {"\r"}},        // Enter either way
      {"\x7f", {"\b"}}, {"\b", {"\b"}},      // Backspace whichever code the terminal sends
      {"\x1b", {"\x1b"}},                    // a lone Esc
      {"\x1b\x1b", {"\x1b", "\x1b"}}, {"\x1b\r", {"\x1b", "\r"}},
      {"\x1bx", {Ext(0x2D)}}, {"\x1bX", {Ext(0x2D)}}, {"\x1bn", {Ext(0x31)}},
      {"\x1bq", {Ext(0x10)}}, {"\x1bp", {Ext(0x19)}}, {"\x1b" "a", {Ext(0x1E)}}, {"\x1bl", {Ext(0x26)}},
      {"\x1bz", {Ext(0x2C)}}, {"\x1bm", {Ext(0x32)}}, {"\x1bO", {Ext(0x18)}},
      // VT100 / xterm SS3 forms
      {"\x1bOP", {Ext(0x3B)}}, {"\x1bOQ", {Ext(0x3C)}}, {"\x1bOR", {Ext(0x3D)}}, {"\x1bOS", {Ext(0x3E)}},
      {"\x1bOA", {Ext(0x48)}}, {"\x1bOB", {Ext(0x50)}}, {"\x1bOC", {Ext(0x4D)}}, {"\x1bOD", {Ext(0x4B)}},
      {"\x1bOH", {Ext(0x47)}}, {"\x1bOF", {Ext(0x4F)}}, {"\x1bOM", {"\r"}}, {"\x1bOq", {"1"}},
      // CSI forms
      {"\x1b[A", {Ext(0x48)}}, {"\x1b[B", {Ext(0x50)}}, {"\x1b[C", {Ext(0x4D)}}, {"\x1b[D", {Ext(0x4B)}},
      {"\x1b[H", {Ext(0x47)}}, {"\x1b[F", {Ext(0x4F)}}, {"\x1b[1;5A", {Ext(0x48)}},
      {"\x1b[1~", {Ext(0x47)}}, {"\x1b[2~", {Ext(0x52)}}, {"\x1b[3~", {Ext(0x53)}}, {"\x1b[4~", {Ext(0x4F)}},
      {"\x1b[5~", {Ext(0x49)}}, {"\x1b[6~", {Ext(0x51)}}, {"\x1b[7~", {Ext(0x47)}}, {"\x1b[8~", {Ext(0x4F)}},
      {"\x1b[11~", {Ext(0x3B)}}, {"\x1b[12~", {Ext(0x3C)}}, {"\x1b[13~", {Ext(0x3D)}}, {"\x1b[14~", {Ext(0x3E)}},
      {"\x1b[15~", {Ext(0x3F)}}, {"\x1b[17~", {Ext(0x40)}}, {"\x1b[18~", {Ext(0x41)}}, {"\x1b[19~", {Ext(0x42)}},
      {"\x1b[20~", {Ext(0x43)}}, {"\x1b[21~", {Ext(0x44)}}, {"\x1b[3;2~", {Ext(0x53)}},
      {"\x1b[[A", {Ext(0x3B)}}, {"\x1b[[E", {Ext(0x3F)}},  // the Linux console's F1-F5
      // keys the PC has no code for are dropped, and what follows them still counts
      {"\x1b[23~", {}}, {"\x1b[16~", {}}, {"\x1b[Z", {}}, {"\x1b[E", {}}, {"\x1b" "5", {}},
      {"\x1b[24~q", {"q"}}, {"\x1b[", {}}, {"\x1b[1", {}}, {std::string(1, '\0'), {}},
      // several keys in one read
      {"\x1b[A\x1b[Bab", {Ext(0x48), Ext(0x50), "a", "b"}}, {"\x1bOPx", {Ext(0x3B), "x"}},
      // UTF-8 characters are keys as they are; bytes that are no character are dropped
      {"\xc3\xa9", {"\xc3\xa9"}}, {"\xe2\x82\xac", {"\xe2\x82\xac"}}, {"\x80", {}},
      {"\xc3" "e", {"e"}}, {"\xc2\x9b", {}},  // a C1 control is no key
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequenceCutShortWaitsUnlessFinal) {
  // Each part could still grow into something longer, so a decoder told that more may come uses
  // nothing and leaves the bytes where they are. C3 is the first byte of a two-byte UTF-8
  // character.
  for (std::string_view part : {"\x1b", "\x1b[", "\x1b[1", "\x1b[15", "\x1bO", "\x1b[[", "\xc3"}) {
    EXPECT_EQ(DecodeKeyBytes(part, false).used, 0u) << testing::PrintToString(std::string(part));
    // Once final, the part goes as a whole: ESC [ 1 5 uses 4 bytes. Using the Esc alone would
    // leave [15 behind to be read as typed characters.
    EXPECT_EQ(DecodeKeyBytes(part, true).used, part.size()) << testing::PrintToString(std::string(part));
  }
  EXPECT_EQ(DecodeKeyBytes("\x1b", true).key, "\x1b");
}

TEST(KeyDecoder, AltLettersFollowThePcKeyboardRows) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  // Scan codes run on within a keyboard row and jump between rows: Q to P are 10 to 19 hex, A to L
  // 1E to 26, Z to M 2C to 32. Entry i belongs to letter i, so both lists must keep the same order
  // and length.
  const int scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                       0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(platform::AltLetterScanCode(letters[i]), scans[i]) << letters[i];
    // Adding 32 turns an ASCII capital into its small letter, Q (81) into q (113).
    EXPECT_EQ(DecodeKeyBytes(std::string("\x1b") + static_cast<char>(letters[i] + 32), true).key, Ext(scans[i]));
  }
}

}  // namespace

namespace {

using namespace std::string_literals;
using platform::CallerKeyDecoder;

// Every key the caller's bytes make, fed all at once or one byte per read, with time enough
// after the last byte for a lone Esc to settle.
std::vector<std::string> CallerKeys(const std::string& bytes, bool split, bool utf8 = false) {
  CallerKeyDecoder decoder;
  std::vector<std::string> keys;
  std::int64_t now = 1000;
  // Drains the decoder, since one read can make several keys and an empty string means none is
  // ready. It holds now by reference, so each call uses the time as moved on below.
  auto take = [&] {
    for (std::string key = decoder.TakeKey(now); !key.empty(); key = decoder.TakeKey(now)) keys.push_back(key);
  };
  if (split) {
    for (char c : bytes) {
      decoder.Feed(std::string_view(&c, 1), utf8, now);
      take();
      now += 10;
    }
  } else {
    decoder.Feed(bytes, utf8, now);
    take();
  }
  // Without this step a trailing Esc would still be waiting for the rest of a sequence and would
  // be missing from the result.
  now += CallerKeyDecoder::kSettleMs;
  take();
  return keys;
}

TEST(CallerKeyDecoder, SequencesAreSingleKeysWholeOrSplit) {
  struct Case { std::string bytes; std::vector<std::string> keys; };
  const Case cases[] = {
      {"a", {"a"}}, {"\x15", {"\x15"}}, {"\xe9", {"\u0398"}},  // a CP437 caller's letters in UTF-8
      {"\r", {"\r"}}, {"\r\n", {"\r"}}, {std::string("\r\0", 2), {"\r"}}, {"\n", {"\r"}}, {"\r\r", {"\r", "\r"}},
      {"\n\n", {"\r", "\r"}}, {"\x7f", {"\b"}}, {"\b", {"\b"}}, {std::string(1, '\0'), {}},
      {"\x1b", {"\x1b"}}, {"\x1b" "b", {"\x1b", "b"}}, {"\x1b\x1b", {"\x1b", "\x1b"}},
      {"\x1b[A", {Ext(0x48)}}, {"\x1bOA", {Ext(0x48)}}, {"\x1b[1;5A", {Ext(0x48)}}, {"\x1bO5A", {Ext(0x48)}},
      {"\x1b[D", {Ext(0x4B)}}, {"\x1b[C", {Ext(0x4D)}}, {"\x1b[H", {Ext(0x47)}}, {"\x1b[F", {Ext(0x4F)}},
      {"\x1bOH", {Ext(0x47)}}, {"\x1bOF", {Ext(0x4F)}}, {"\x1b[1~", {Ext(0x47)}}, {"\x1b[4~", {Ext(0x4F)}},
      {"\x1b[2~", {Ext(0x52)}}, {"\x1b[3~", {Ext(0x53)}}, {"\x1b[3;2~", {Ext(0x53)}},
      {"\x1b[5~", {Ext(0x49)}}, {"\x1b[6~", {Ext(0x51)}},
      {"\x1bOP", {Ext(0x3B)}}, {"\x1b[11~", {Ext(0x3B)}}, {"\x1b[15~", {Ext(0x3F)}}, {"\x1b[21~", {Ext(0x44)}},
      {"\x1b[[A", {Ext(0x3B)}}, {"\x1b[R", {Ext(0x3D)}},
      // Not keys: dropped whole, what follows is read as usual.
      {"\x1b[24;80Rx", {"x"}}, {"\x1b[1;1R\x1b[999;999R", {}},
      {"\x1b[99~x", {"x"}}, {"\x1b[?1;2cx", {"x"}}, {"\x1b[200~y", {"y"}},
      {"\x1b[" + std::string(40, '1') + "~z", {"z"}},
      {"\x1b[12\rq", {"\r", "q"}},
      // Telnet commands relayed raw are no keys; a doubled 0xFF is the byte.
      {"\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0" "b"s, {"b"}}, {"\xff\xf6" "b", {"b"}}, {"\xff\xfb\x01" "b", {"b"}},
      {"\xff\xff", {"\u00a0"}}, {"\xff" "a", {"\u00a0", "a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallerKeys(c.bytes, false), c.keys) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(CallerKeys(c.bytes, true), c.keys) << "split " << ::testing::PrintToString(c.bytes);
  }
}

TEST(CallerKeyDecoder, Utf8IsDecodedAfterTelnetAndTheWindowReportIsKept) {
  EXPECT_EQ(CallerKeys("\xc3\xa9\x1b[A", true, true), (std::vector<std::string>{"\u00e9", Ext(0x48)}));
  EXPECT_EQ(CallerKeys("\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0\xe2\x82\xac"s, false, true),
            (std::vector<std::string>{"\u20ac"}));
  // What is no character of UTF-8 is no key, and the key after it still is: a lone 0xFF, the
  // 0xF2 a host leaves of a telnet synch, a sequence broken off.
  for (const std::string& noise : {"\xff"s, "\xf2"s, "\xc3"s, "\xe2\x82"s, "\x80"s}) {
    EXPECT_EQ(CallerKeys(noise + "E", false, true), (std::vector<std::string>{"E"})) << ::testing::PrintToString(noise);
    EXPECT_EQ(CallerKeys(noise + "E", true, true), (std::vector<std::string>{"E"})) << ::testing::PrintToString(noise);
  }
  CallerKeyDecoder decoder;
  decoder.Feed("\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"s, false, 0);
  EXPECT_EQ(decoder.TakeKey(0), "");
  EXPECT_EQ(decoder.ReportedWidth(), 100);
  EXPECT_EQ(decoder.ReportedHeight(), 30);
  // A lone Esc waits a short while for the rest of a sequence, then is Esc.
  decoder.Feed("\x1b", false, 0);
  EXPECT_EQ(decoder.TakeKey(10), "");
  EXPECT_EQ(decoder.SettlesIn(10), CallerKeyDecoder::kSettleMs - 10);
  EXPECT_EQ(decoder.TakeKey(CallerKeyDecoder::kSettleMs), "\x1b");
  EXPECT_EQ(decoder.SettlesIn(CallerKeyDecoder::kSettleMs), -1);
}

}  // namespace
