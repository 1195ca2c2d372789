// The PC's code page 437: what each byte of text memory looks like, as Unicode or as plain ASCII.
#pragma once

#include <cstdint>
#include <string>

namespace tessera::platform {

// The glyph the PC shows for the byte, control codes included (01h is a smiling face, not SOH).
// 00h and FFh show as blanks and map to U+0020 and U+00A0.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The same glyph as UTF-8.
std::string Cp437ToUtf8(std::uint8_t byte);
// The byte 80h-FFh whose glyph is the code point, or 0 when no byte there shows it.
std::uint8_t Cp437HighByte(char32_t code_point);
// The nearest printable ASCII character, for terminals whose locale cannot show the real glyph.
char Cp437ToAscii(std::uint8_t byte);
// A code point as UTF-8.
std::string Utf8(char32_t code_point);

}  // namespace tessera::platform
