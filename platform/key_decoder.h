// Turning what a terminal sends for a key into the PC key code the framework reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One key decoded from the front of a run of terminal bytes.
struct DecodedKey {
  std::string key;        // the PC key ("" when the bytes stand for a key the PC has no code for)
  std::size_t used = 0;   // bytes taken; 0 when the sequence is not complete yet
};

// Decodes the first key of bytes: plain characters (UTF-8 becomes CP437), Enter, Backspace, a
// lone Esc, Alt with a letter (ESC and the letter), and the escape sequences of xterm, the
// Linux console, VT100 and rxvt for function keys, arrows and the editing keys. When final is
// false, a sequence cut short at the end of bytes gives used == 0 so the caller can wait for
// the rest; when final is true it is settled at once (a lone ESC is Esc, a broken sequence is
// dropped). bytes must not be empty.
DecodedKey DecodeKeyBytes(std::string_view bytes, bool final);

// A key code from ncurses with keypad mode on (KEY_F(1), KEY_UP, ...) as the PC key, or "" for a
// key the PC has no code for.
std::string DecodeCursesKey(int code);

// The PC's Alt-letter scan code (Alt-X 2Dh, Alt-N 31h) for a letter of either case, or 0.
int AltLetterScanCode(char letter);

}  // namespace platform
