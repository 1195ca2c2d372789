#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace tessera::platform {
using namespace pc_key;
namespace {

// "ESC [ n ~" as xterm, the Linux console and rxvt number the editing and function keys.
std::string TildeKey(int number) {
  switch (number) {
    case 1: case 7: return Extended(kHome);  // 7 and 8 are rxvt's Home and End
    case 2: return Extended(kIns);
    case 3: return Extended(kDel);
    case 4: case 8: return Extended(kEnd);
    case 5: return Extended(kPgUp);
    case 6: return Extended(kPgDn);
    default: break;
  }
  // F1-F5 are 11-15 and F6-F10 are 17-21: 16 was left out by the VT220.
  if (number >= 11 && number <= 15) return Extended(static_cast<char>(kF1 + number - 11));
  if (number >= 17 && number <= 21) return Extended(static_cast<char>(kF1 + 5 + number - 17));
  return {};
}

// The final letter of "ESC [ A" or "ESC O A": the keys both forms share.
std::string LetterKey(char final) {
  switch (final) {
    case 'A': return Extended(kUp);
    case 'B': return Extended(kDown);
    case 'C': return Extended(kRight);
    case 'D': return Extended(kLeft);
    case 'H': return Extended(kHome);
    case 'F': return Extended(kEnd);
    case 'P': case 'Q': case 'R': case 'S': return Extended(static_cast<char>(kF1 + final - 'P'));
    default: return {};
  }
}

DecodedKey Incomplete(std::string_view bytes, bool final) {
  // A sequence that never finished stands for no key at all.
  return final ? DecodedKey{{}, bytes.size()} : DecodedKey{{}, 0};
}

DecodedKey DecodeCsi(std::string_view bytes, bool final) {
  // bytes starts with ESC [.
  std::size_t i = 2;
  if (i < bytes.size() && bytes[i] == '[') {
    // The Linux console sends F1-F5 as ESC [ [ A to ESC [ [ E.
    if (i + 1 >= bytes.size()) return Incomplete(bytes, final);
    const char letter = bytes[i + 1];
    if (letter >= 'A' && letter <= 'E') return {Extended(static_cast<char>(kF1 + letter - 'A')), i + 2};
    return {{}, i + 2};
  }
  int first_number = -1;
  bool in_first = true;
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= '0' && b <= '9') {
      if (in_first) first_number = (first_number < 0 ? 0 : first_number) * 10 + (b - '0');
      if (first_number > 1000) first_number = 1000;
      continue;
    }
    if (b >= 0x3A && b <= 0x3F) {  // ';' ends the key number; what follows is the modifier
      in_first = false;
      continue;
    }
    if (b >= 0x20 && b <= 0x2F) continue;  // intermediates
    if (b >= 0x40 && b <= 0x7E) {
      const std::size_t used = i + 1;
      if (b == '~') return {TildeKey(first_number), used};
      return {LetterKey(static_cast<char>(b)), used};
    }
    // Not part of a sequence: drop what came before it and decode it afresh.
    return {{}, i};
  }
  return Incomplete(bytes, final);
}

DecodedKey DecodeSs3(std::string_view bytes, bool final) {
  // bytes starts with ESC O.
  if (bytes.size() < 3) {
    // On its own, ESC O is Alt-O typed by the sysop.
    return final ? DecodedKey{Extended(static_cast<char>(AltLetterScanCode('O'))), 2} : DecodedKey{{}, 0};
  }
  const char c = bytes[2];
  if (c == 'M') return {"\r", 3};  // the keypad's Enter in application mode
  // The keypad's digits and operators in application mode: p-y are 0-9.
  if (c >= 'p' && c <= 'y') return {std::string(1, static_cast<char>('0' + c - 'p')), 3};
  static constexpr std::string_view kKeypadSigns = "*+,-./";  // j k l m n o
  if (c >= 'j' && c <= 'o') return {std::string(1, kKeypadSigns[static_cast<std::size_t>(c - 'j')]), 3};
  return {LetterKey(c), 3};
}

// A character the sysop typed in UTF-8, as it is; a control character's code point is no key.
DecodedKey DecodeUtf8Key(std::string_view bytes, bool final) {
  const Utf8Character ch = DecodeUtf8(bytes, 0);
  if (ch.truncated) return Incomplete(bytes, final);
  if (ch.length == 0) return {{}, 1};  // a stray continuation byte or an invalid lead: dropped
  if (ch.code >= 0x80 && ch.code < 0xA0) return {{}, ch.length};
  return {std::string(bytes.substr(0, ch.length)), ch.length};
}

}  // namespace

int AltLetterScanCode(char letter) {
  // The PC keyboard's letter keys by row: Q-P from 10h, A-L from 1Eh, Z-M from 2Ch.
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kRowStart[] = {0x10, 0x1E, 0x2C};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (int row = 0; row < 3; ++row) {
    const auto at = kRows[row].find(letter);
    if (at != std::string_view::npos) return kRowStart[row] + static_cast<int>(at);
  }
  return 0;
}

DecodedKey DecodeKeyBytes(std::string_view bytes, bool final) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == 0x1B) {
    if (bytes.size() == 1) return final ? DecodedKey{"\x1b", 1} : DecodedKey{{}, 0};
    const char next = bytes[1];
    if (next == '[') return DecodeCsi(bytes, final);
    if (next == 'O') return DecodeSs3(bytes, final);
    if (const int scan = AltLetterScanCode(next); scan != 0) return {Extended(static_cast<char>(scan)), 2};
    const auto n = static_cast<unsigned char>(next);
    // Esc and then a control key (another Esc, Enter): the Esc stood alone.
    if (n < 0x20 || n == 0x7F) return {"\x1b", 1};
    return {{}, 2};  // Alt with a key the PC gives no code for
  }
  if (b == '\r' || b == '\n') return {"\r", 1};
  // Terminals send DEL or BS for Backspace, depending on their settings.
  if (b == 0x08 || b == 0x7F) return {"\b", 1};
  if (b == 0x00) return {{}, 1};  // a NUL would read as the start of an extended key
  if (b < 0x80) return {std::string(1, static_cast<char>(b)), 1};
  return DecodeUtf8Key(bytes, final);
}

namespace {

// A terminal's longest key sequence is a dozen bytes; past this it is no key at all.
constexpr std::size_t kLongestSequence = 32;

bool FinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// "ESC [ row ; col R": the terminal saying where its cursor is, not a key. With one number or
// none, the same final letter is F3 (xterm sends "ESC [ 1 ; 2 R" for Shift-F3 only, which a
// door never reads).
bool CursorReport(std::string_view parameters) {
  const auto semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == parameters.size()) return false;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (i != semicolon && (parameters[i] < '0' || parameters[i] > '9')) return false;
  return true;
}

enum class Outcome { kKey, kDropped, kWait };

struct Step {
  Outcome outcome;
  std::size_t used = 0;
  std::string key;
};

// A CSI sequence at the front of text (it starts with ESC [).
Step CallerCsi(std::string_view text, bool settled) {
  if (text.size() >= 3 && text[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (text.size() < 4) return settled ? Step{Outcome::kDropped, text.size()} : Step{Outcome::kWait};
    const char letter = text[3];
    if (letter >= 'A' && letter <= 'E') return {Outcome::kKey, 4, Extended(static_cast<char>(kF1 + letter - 'A'))};
    return {Outcome::kDropped, 4};
  }
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b >= 0x20 && b <= 0x3F) continue;  // parameters and intermediates
    if (FinalByte(b)) {
      const std::string_view parameters = text.substr(2, i - 2);
      if (b == 'R' && CursorReport(parameters)) return {Outcome::kDropped, i + 1};
      int number = -1;
      for (char c : parameters) {
        if (c < '0' || c > '9') break;
        number = std::min((number < 0 ? 0 : number) * 10 + (c - '0'), 1000);
      }
      std::string key = b == '~' ? TildeKey(number) : LetterKey(static_cast<char>(b));
      return {key.empty() ? Outcome::kDropped : Outcome::kKey, i + 1, key};
    }
    // A byte no sequence holds: what came before it was no key; the byte is read afresh.
    return {Outcome::kDropped, i};
  }
  return settled ? Step{Outcome::kDropped, text.size()} : Step{Outcome::kWait};
}

// An SS3 sequence (ESC O, then an optional modifier digit and the final letter).
Step CallerSs3(std::string_view text, bool settled) {
  std::size_t i = 2;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i >= text.size()) {
    if (!settled) return {Outcome::kWait};
    // Never finished: ESC on its own was Esc, and the rest is read afresh.
    return {Outcome::kKey, 1, "\x1b"};
  }
  const auto b = static_cast<std::uint8_t>(text[i]);
  if (!FinalByte(b)) return {Outcome::kDropped, i};
  const std::string key = DecodeSs3(std::string("\x1bO") + static_cast<char>(b), true).key;
  return {key.empty() ? Outcome::kDropped : Outcome::kKey, i + 1, key};
}

}  // namespace

void CallerKeyDecoder::Feed(std::string_view bytes, bool utf8, std::int64_t now_ms) {
  if (bytes.empty()) return;
  held_since_ = now_ms;
  for (char c : bytes) FeedTelnet(static_cast<std::uint8_t>(c), utf8);
}

// Telnet commands relayed raw (no telnet stage on this line) never reach the keys; a window-size
// report among them is kept.
void CallerKeyDecoder::FeedTelnet(std::uint8_t byte, bool utf8) {
  auto text = [&](std::uint8_t b) { FeedText(characters_.Feed(b, utf8)); };
  const TelnetParser::Event event = telnet_.Feed(byte);
  switch (event.kind) {
    case TelnetParser::Kind::kData:
      text(event.byte);
      break;
    case TelnetParser::Kind::kStray:
      // It was a plain 0xFF followed by this byte.
      text(telnet::kIac);
      text(event.byte);
      break;
    case TelnetParser::Kind::kSubnegotiation:
      if (const auto size = WindowSizeIn(telnet_.Sub())) std::tie(width_, height_) = *size;
      break;
    // The other commands (are you there, NOP, break, ...) are answered, if at all, by the line's
    // telnet stage; here they are only kept out of the keys.
    case TelnetParser::Kind::kOption:
    case TelnetParser::Kind::kCommand:
    case TelnetParser::Kind::kNone:
      break;
  }
}

void CallerKeyDecoder::FeedText(const std::string& character) {
  // A flood of input stops being held here; the line's own buffer and flow control hold the rest.
  if (text_.size() < 4096) text_ += character;
}

std::string CallerKeyDecoder::TakeKey(std::int64_t now_ms) {
  const std::int64_t waited = now_ms - held_since_;
  const bool settled = waited < 0 || waited >= kSettleMs;  // a clock that went back settles it too
  while (!text_.empty()) {
    const auto b = static_cast<std::uint8_t>(text_[0]);
    Step step{Outcome::kKey, 1};
    if (skipping_) {
      // The rest of an over-long sequence, up to and including its final byte.
      std::size_t i = 0;
      while (i < text_.size() && !FinalByte(static_cast<std::uint8_t>(text_[i]))) ++i;
      skipping_ = i == text_.size();
      step = {Outcome::kDropped, std::min(i + 1, text_.size())};
    } else if (b == 0x1B) {
      const std::string_view text = text_;
      if (text.size() == 1)
        step = settled ? Step{Outcome::kKey, 1, "\x1b"} : Step{Outcome::kWait};
      else if (text[1] == '[')
        step = CallerCsi(text, settled);
      else if (text[1] == 'O')
        step = CallerSs3(text, settled);
      else
        step = {Outcome::kKey, 1, "\x1b"};  // Esc, then whatever was typed after it
      if (step.outcome == Outcome::kWait && text.size() > kLongestSequence) {
        step = {Outcome::kDropped, text.size()};
        skipping_ = true;
      }
    } else if (b == '\r') {
      step.key = "\r";
    } else if (b == '\n' || b == 0) {
      step.outcome = after_cr_ || b == 0 ? Outcome::kDropped : Outcome::kKey;
      step.key = "\r";
    } else if (b == 0x7F || b == 0x08) {
      step.key = "\b";
    } else {
      // One whole character: text_ holds nothing but the characters the decoder let through.
      step.used = NextCharacter(text_, 0);
      step.key = text_.substr(0, step.used);
    }
    if (step.outcome == Outcome::kWait) return {};
    text_.erase(0, step.used);
    after_cr_ = b == '\r';
    if (step.outcome == Outcome::kKey) return step.key;
  }
  return {};
}

std::int64_t CallerKeyDecoder::SettlesIn(std::int64_t now_ms) const {
  if (text_.empty() || static_cast<std::uint8_t>(text_[0]) != 0x1B) return -1;
  return std::clamp<std::int64_t>(kSettleMs - (now_ms - held_since_), 0, kSettleMs);
}

void CallerKeyDecoder::Reset() {
  telnet_.Reset();
  characters_.Reset();
  text_.clear();
  skipping_ = false;
  after_cr_ = false;
}

}  // namespace tessera::platform
