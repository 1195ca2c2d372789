/*
 * Converts text between UTF-8 and CP437 one character at a time. ToCp437 has Decode check and
 * measure each multi-byte sequence, then maps the code point to one byte; FromCp437 goes the other
 * way, byte by byte. Neither keeps any state between calls.
 */
#include "framework/api/text_encoding.h"

#include <cstdint>

#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/cp437.h"

namespace tessera::detail {
namespace {

// The code point of the sequence at `at` and its length, or length 0 when it is not well-formed
// (truncated, overlong, a surrogate, past U+10FFFF).
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0, minimum = 0;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. For C3 A9 the lead
  // gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u, minimum = 0x10000;
  else return {0, 0};
  // Must come before the loop, which reads up to at + length - 1 without a check of its own.
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return {0, 0};
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // E0 80 80 gives code 0, below the 0x800 minimum for three bytes, and is refused.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

}  // namespace

std::string ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++at;
      continue;
    }
    const auto [code, length] = Decode(utf8, at);
    if (length == 0) {
      out += static_cast<char>(lead);
      // Moves on by one byte only, so a valid sequence starting at the very next byte is still
      // found.
      ++at;
      continue;
    }
    out += static_cast<char>(platform::UnicodeToCp437(code));
    at += length;
  }
  return out;
}

std::string FromCp437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    out += byte < 0x80 ? std::string(1, c) : platform::Cp437ToUtf8(byte);
  }
  return out;
}

}  // namespace tessera::detail
