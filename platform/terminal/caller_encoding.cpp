#include "platform/terminal/caller_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/terminal/cp437.h"

namespace tessera::platform {
namespace {

// Characters CP437 lacks, by the text a CP437 terminal shows for them; sorted by code point.
struct NearForm {
  char32_t code;
  const char* text;
};
constexpr NearForm kNearForms[] = {
    {0x00A6, "|"},   {0x00A8, "\""},  {0x00A9, "(c)"}, {0x00AD, "-"},   {0x00AE, "(R)"}, {0x00AF, "-"},
    {0x00B3, "3"},   {0x00B4, "'"},   {0x00B8, ","},   {0x00B9, "1"},   {0x00BE, "3/4"}, {0x00C0, "A"},
    {0x00C1, "A"},   {0x00C2, "A"},   {0x00C3, "A"},   {0x00C8, "E"},   {0x00CA, "E"},   {0x00CB, "E"},
    {0x00CC, "I"},   {0x00CD, "I"},   {0x00CE, "I"},   {0x00CF, "I"},   {0x00D0, "D"},   {0x00D2, "O"},
    {0x00D3, "O"},   {0x00D4, "O"},   {0x00D5, "O"},   {0x00D7, "x"},   {0x00D8, "O"},   {0x00D9, "U"},
    {0x00DA, "U"},   {0x00DB, "U"},   {0x00DD, "Y"},   {0x00DE, "Th"},  {0x00E3, "a"},   {0x00F0, "d"},
    {0x00F5, "o"},   {0x00F8, "o"},   {0x00FD, "y"},   {0x00FE, "th"},  {0x0152, "OE"},  {0x0153, "oe"},
    {0x0160, "S"},   {0x0161, "s"},   {0x0178, "Y"},   {0x017D, "Z"},   {0x017E, "z"},   {0x02C6, "^"},
    {0x02DC, "~"},   {0x2002, " "},   {0x2003, " "},   {0x2009, " "},   {0x2010, "-"},   {0x2011, "-"},
    {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},
    {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},
    {0x2022, "\xF9"}, {0x2026, "..."}, {0x2030, "%"},  {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},
    {0x203A, ">"},   {0x20AC, "EUR"}, {0x2122, "TM"},  {0x2212, "-"},
};

// Where a character that is no byte of CP437's upper half goes: its nearest form, or "?".
void AppendCp437(std::string& out, char32_t code) {
  if (const std::uint8_t byte = Cp437HighByte(code); byte != 0) {
    out += static_cast<char>(byte);
    return;
  }
  const auto* near = std::lower_bound(std::begin(kNearForms), std::end(kNearForms), code,
                                      [](const NearForm& form, char32_t c) { return form.code < c; });
  // The glyphs PCs draw for control bytes are not sent as those bytes: a smiling face must not
  // reach the terminal as Ctrl-A.
  out += near != std::end(kNearForms) && near->code == code ? near->text : "?";
}

bool Continuation(std::uint8_t b) { return (b & 0xC0u) == 0x80u; }

// Where the first byte past ASCII is: most of what a door writes (colour codes, prompts, the
// answers' letters) has none, and is the same text in every encoding.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t at = 0;
  for (std::uint64_t eight = 0; at + sizeof eight <= text.size(); at += sizeof eight) {
    std::memcpy(&eight, text.data() + at, sizeof eight);
    if ((eight & 0x8080808080808080u) != 0) break;
  }
  while (at < text.size() && static_cast<std::uint8_t>(text[at]) < 0x80u) ++at;
  return at;
}

// Characters a terminal draws in no cell, and those it draws in two; sorted, first and last.
struct Range {
  char32_t first, last;
};
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(const Range (&ranges)[N], char32_t code) {
  const auto* r = std::lower_bound(std::begin(ranges), std::end(ranges), code,
                                   [](const Range& range, char32_t c) { return range.last < c; });
  return r != std::end(ranges) && r->first <= code;
}

}  // namespace

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
  else return {};
  for (std::size_t i = 1; i < length; ++i) {
    // Cut short where text ends: still a character to come, unless what came is already
    // overlong or out of range (checked as the second byte allows).
    if (at + i >= text.size()) return {0, 0, true};
    if (!Continuation(byte(at + i))) return {};
    code = (code << 6) | (byte(at + i) & 0x3Fu);
    if (i == 1) {
      // The second byte already tells an overlong form, a surrogate and what passes U+10FFFF.
      const std::uint8_t second = byte(at + 1);
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
          (lead == 0xF4 && second > 0x8F))
        return {};
    }
  }
  return {code, length};
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t at = AsciiPrefix(text); at < text.size();) {
    const std::size_t length = DecodeUtf8(text, at).length;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool IsAscii(std::string_view text) { return AsciiPrefix(text) == text.size(); }

std::size_t NextCharacter(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  return at + std::max<std::size_t>(1, DecodeUtf8(text, at).length);
}

std::size_t PreviousCharacter(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  // A well-formed character ends at `at` when one of the three bytes before it starts one.
  for (std::size_t back = 2; back <= 4 && back <= at; ++back)
    if (DecodeUtf8(text, at - back).length == back) return at - back;
  return at - 1;
}

std::size_t Utf8TextCells(std::string_view text) {
  std::size_t cells = AsciiPrefix(text);
  for (std::size_t at = cells; at < text.size();) {
    const Utf8Character ch = DecodeUtf8(text, at);
    if (ch.length == 0) {
      ++cells, ++at;  // a CP437 character
      continue;
    }
    cells += In(kZeroWidth, ch.code) ? 0 : In(kWide, ch.code) ? 2 : 1;
    at += ch.length;
  }
  return cells;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = NextCharacter(text, at)) ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) at = NextCharacter(text, at);
  return text.substr(0, at);
}

std::string HostTextToUtf8(std::string_view bytes) {
  return ValidUtf8(bytes) ? std::string(bytes) : Cp437TextToUtf8(bytes);
}

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (char c : cp437) {
    auto byte = static_cast<std::uint8_t>(c);
    // ASCII and the wire's controls are the same bytes in UTF-8.
    if (byte < 0x80)
      out += c;
    else
      out += Cp437ToUtf8(byte);
  }
  return out;
}

std::string Utf8TextToCp437(std::string_view text) {
  const std::size_t ascii = AsciiPrefix(text);
  std::string out(text.substr(0, ascii));
  if (ascii == text.size()) return out;
  out.reserve(text.size());
  for (std::size_t at = ascii; at < text.size();) {
    const Utf8Character ch = DecodeUtf8(text, at);
    if (ch.length == 0) {
      out += text[at];
      ++at;
      continue;
    }
    if (ch.code < 0x80)
      out += static_cast<char>(ch.code);
    else
      AppendCp437(out, ch.code);
    at += ch.length;
  }
  return out;
}

std::string TextForCaller(std::string_view text, bool utf8) {
  if (!utf8) return Utf8TextToCp437(text);
  // Most text is ASCII, or UTF-8 already: it goes as it is, without a copy made byte by byte.
  if (ValidUtf8(text)) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = DecodeUtf8(text, at).length;
    if (length == 0) {
      out += Cp437ToUtf8(static_cast<std::uint8_t>(text[at]));
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

std::string CallerTextDecoder::Feed(std::uint8_t byte, bool utf8) {
  if (!utf8) {
    held_.clear();
    return byte < 0x80 ? std::string(1, static_cast<char>(byte)) : Cp437ToUtf8(byte);
  }
  held_ += static_cast<char>(byte);
  for (;;) {
    const Utf8Character ch = DecodeUtf8(held_, 0);
    if (ch.truncated) return {};
    if (ch.length > 0) {
      std::string whole = held_.substr(0, ch.length);
      held_.erase(0, ch.length);
      return whole;
    }
    // No character starts here: the first byte is dropped, and what followed it read afresh.
    held_.erase(0, 1);
    if (held_.empty()) return {};
  }
}

}  // namespace tessera::platform
