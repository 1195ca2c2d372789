// Turning what a terminal sends for a key into the PC key code the framework reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/telnet.h"

namespace tessera::platform {

// One key decoded from the front of a run of terminal bytes.
struct DecodedKey {
  std::string key;        // the PC key ("" when the bytes stand for a key the PC has no code for)
  std::size_t used = 0;   // bytes taken; 0 when the sequence is not complete yet
};

// Decodes the first key of bytes: plain characters (UTF-8, as they are), Enter, Backspace, a
// lone Esc, Alt with a letter (ESC and the letter), and the escape sequences of xterm, the
// Linux console, VT100 and rxvt for function keys, arrows and the editing keys. When final is
// false, a sequence cut short at the end of bytes gives used == 0 so the caller can wait for
// the rest; when final is true it is settled at once (a lone ESC is Esc, a broken sequence is
// dropped). bytes must not be empty.
DecodedKey DecodeKeyBytes(std::string_view bytes, bool final);

// The PC scan codes of the extended keys, and the key the framework reads for one: NUL and the
// code.
namespace pc_key {
inline constexpr char kF1 = 0x3B, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                      kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline std::string Extended(char scan) { return std::string(1, '\0') + scan; }
}  // namespace pc_key

// The PC's Alt-letter scan code (Alt-X 2Dh, Alt-N 31h) for a letter of either case, or 0.
int AltLetterScanCode(char letter);



// The caller's keys, from the bytes the line delivers (after its telnet stage, when it has one).
// A terminal's escape sequences are single keys, split across reads or not; a cursor-position
// report arriving after the door stopped waiting for it, a sequence the door does not know and
// a telnet command relayed raw (a host that passes the caller's telnet stream straight through)
// are dropped whole, so none of their bytes ever reads as typed text. CR, CR LF, CR NUL and a
// bare LF are each one Enter; DEL and BS are Backspace. Keys come as the framework reads them:
// one character in UTF-8 (whatever the caller's encoding), or NUL and a PC scan code for an
// extended key. Bytes that are no character in the caller's encoding are dropped.
class CallerKeyDecoder {
 public:
  // How long a sequence begun may wait for the rest before it is settled: a lone ESC is Esc.
  static constexpr std::int64_t kSettleMs = 300;

  // Bytes as they came; now_ms is a running clock in milliseconds (any origin).
  void Feed(std::string_view bytes, bool utf8, std::int64_t now_ms);
  // The next whole key, or "" when none is ready by now_ms.
  std::string TakeKey(std::int64_t now_ms);
  // Milliseconds from now_ms until a held sequence settles by itself; -1 when none is held.
  std::int64_t SettlesIn(std::int64_t now_ms) const;
  // Bytes held that may still become a key.
  bool Holding() const { return !text_.empty() || telnet_.InCommand(); }
  void Reset();

  // The window size the last telnet window-size report in the stream gave; 0 until one comes.
  int ReportedWidth() const { return width_; }
  int ReportedHeight() const { return height_; }

 private:
  void FeedTelnet(std::uint8_t byte, bool utf8);
  void FeedText(const std::string& character);

  TelnetParser telnet_;
  CallerTextDecoder characters_;
  std::string text_;         // UTF-8 characters not yet taken as keys
  std::int64_t held_since_ = 0;
  bool after_cr_ = false;    // an LF or NUL right after CR belongs to that Enter
  bool skipping_ = false;    // inside an over-long sequence, dropped up to its final byte
  int width_ = 0, height_ = 0;
};

}  // namespace tessera::platform
