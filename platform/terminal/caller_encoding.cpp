#include "platform/terminal/caller_encoding.h"

#include "platform/terminal/cp437.h"

namespace tessera::platform {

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

std::uint8_t UnicodeToCp437(char32_t code_point) {
  // The glyphs PCs show for control bytes are not taken back to those bytes: a typed heart
  // must not arrive as Ctrl-C.
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  std::uint8_t byte = Cp437HighByte(code_point);
  return byte != 0 ? byte : '?';
}

void Utf8KeyDecoder::Feed(std::uint8_t byte) {
  if (missing_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--missing_ == 0) {
        bool bad = partial_ < minimum_ || partial_ > 0x10FFFF || (partial_ >= 0xD800 && partial_ <= 0xDFFF);
        Finish(bad ? U'?' : partial_);
      }
      return;
    }
    // The sequence broke off: it counts as one unreadable key, and this byte starts afresh.
    missing_ = 0;
    keys_.push_back('?');
  }
  if (byte < 0x80) {
    keys_.push_back(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    partial_ = byte & 0x1F, missing_ = 1, minimum_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    partial_ = byte & 0x0F, missing_ = 2, minimum_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    partial_ = byte & 0x07, missing_ = 3, minimum_ = 0x10000;
  } else {
    keys_.push_back('?');  // a stray continuation byte, or one no UTF-8 text holds
  }
}

void Utf8KeyDecoder::Finish(char32_t code_point) { keys_.push_back(UnicodeToCp437(code_point)); }

std::uint8_t Utf8KeyDecoder::TakeKey() {
  if (keys_.empty()) return 0;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void Utf8KeyDecoder::Reset() {
  keys_.clear();
  missing_ = 0;
  partial_ = 0;
}

}  // namespace tessera::platform
