// The caller's terminal may decode UTF-8 rather than show bytes as the PC's code page 437.
// The door works in CP437 throughout; this stage converts on the way out and on the way in, and
// does no I/O of its own, so another stage (a telnet layer) can sit beside it at the same points.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tessera::platform {

// Bytes the door sends, as a UTF-8 terminal must receive them to show the same glyphs. Bytes
// below 20h and 7Fh are controls on the wire (CR, LF, BS, BEL, FF, ESC starting a sequence) and
// pass unchanged; escape sequences are ASCII throughout, so they pass unchanged too.
std::string Cp437TextToUtf8(std::string_view cp437);

// The CP437 byte for a code point: ASCII and controls as themselves, the glyphs of 80h-FFh by
// table, and "?" for anything else, the glyphs PCs draw for control bytes included.
std::uint8_t UnicodeToCp437(char32_t code_point);

// Turns a UTF-8 caller's bytes, which may arrive split across reads, into one CP437 key per
// character. A malformed sequence gives one "?" and decoding goes on with the next byte.
class Utf8KeyDecoder {
 public:
  void Feed(std::uint8_t byte);
  bool KeyReady() const { return !keys_.empty(); }
  std::uint8_t TakeKey();  // 0 when no key is ready
  void Reset();

 private:
  void Finish(char32_t code_point);
  std::deque<std::uint8_t> keys_;
  char32_t partial_ = 0;
  int missing_ = 0;         // continuation bytes still to come
  char32_t minimum_ = 0;    // below this the sequence was overlong
};

}  // namespace tessera::platform
