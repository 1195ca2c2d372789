// Text between the door and the caller: UTF-8 inside the door, the caller's encoding on the line.
// The door's text is UTF-8 throughout; it becomes the caller's encoding once, where it goes out,
// and the caller's bytes become UTF-8 where they come in. No I/O here, so another stage (a
// telnet layer) can sit beside this one at the same points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessera::platform {

// The character whose UTF-8 sequence starts at `at`, and the sequence's length. length is 0
// when the bytes there are no well-formed sequence (a stray continuation, 0xC0, 0xFF, an
// overlong form, a surrogate, past U+10FFFF); `truncated` is set when they are the start of one
// that text ends before. at must be inside text.
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;
  bool truncated = false;
};
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// True when every byte of text belongs to a well-formed UTF-8 sequence.
bool ValidUtf8(std::string_view text);
// True when text has no byte past ASCII: the same text in UTF-8 and CP437, as it is.
bool IsAscii(std::string_view text);
// The characters of door text: a byte that is no UTF-8 counts as the CP437 character it is.
std::size_t CharacterCount(std::string_view text);
// The cells a UTF-8 terminal gives the text: two for each wide character (Chinese, Japanese,
// Korean, emoji), none for a combining mark or a zero-width one, one for any other (and for a
// byte that is no UTF-8).
std::size_t Utf8TextCells(std::string_view text);
// Where the character after the one at `at` starts, and where the one before `at` starts.
std::size_t NextCharacter(std::string_view text, std::size_t at);
std::size_t PreviousCharacter(std::string_view text, std::size_t at);
// The first `count` characters of text.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// Text a host or a file wrote without saying its encoding (a drop file's name): kept when it
// is valid UTF-8, as Linux hosts write it, else read as CP437, as DOS hosts do.
std::string HostTextToUtf8(std::string_view bytes);

// CP437 bytes (a screen file's art) as UTF-8: bytes below 20h and 7Fh are controls on the wire
// (CR, LF, BS, BEL, FF, ESC starting a sequence) and pass unchanged, as escape sequences do.
std::string Cp437TextToUtf8(std::string_view cp437);
// The door's text for a CP437 terminal: each character as its CP437 byte, else as its nearest
// form (an em dash as "-", curly quotes as straight ones, an ellipsis as "..."), "?" where there
// is none. A byte that is no UTF-8 passes as the CP437 byte it is, so CP437 text a door wrote
// itself still shows. Controls pass unchanged.
std::string Utf8TextToCp437(std::string_view text);
// The door's text for the caller: to a UTF-8 terminal as it is (a byte that is no UTF-8 as the
// CP437 character it is), to any other as Utf8TextToCp437 gives it.
std::string TextForCaller(std::string_view text, bool utf8);

// Turns the caller's bytes, which may arrive split across reads, into UTF-8 characters: a
// UTF-8 caller's sequences as they are, a CP437 caller's bytes 80h-FFh as the letters they show.
// Bytes that are no character in the caller's encoding (0xFF, a lone lead byte, a sequence
// broken off) are dropped, and the byte that broke a sequence off is read afresh.
class CallerTextDecoder {
 public:
  // The bytes of one whole character (one byte below 80h) when `byte` completes one; else "".
  std::string Feed(std::uint8_t byte, bool utf8);
  void Reset() { held_.clear(); }

 private:
  std::string held_;  // the start of a UTF-8 sequence
};

}  // namespace tessera::platform
