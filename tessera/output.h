// Text, screens and clearing, to the caller and the sysop's console at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tessera/colours.h"
#include "tessera/door.h"

namespace tessera {

enum class LetterCase : std::int16_t { AsWritten = 0, Upper = 1, Lower = -1 };

struct TextStyle {
  Colour foreground = Colour::LightGrey;
  Colour background = Colour::Black;
  std::int16_t row = 0;     // 0: where the cursor is
  std::int16_t column = 0;  // 0: where the cursor is
  bool centre = false;      // centred on the 80-column line; overrides column
  bool new_line = true;     // a line break after the text
  bool blink = false;
  bool beep = false;        // the caller's bell after the text
  LetterCase letter_case = LetterCase::AsWritten;
  // Marker characters colour the parts they enclose, each pairing with itself: @cyan@, ^red^,
  // |magenta|, {yellow{, }white}, ~blue~, `green` (bright; a "%" before the opening marker makes
  // the part dim: %@dim cyan@). Outside a pair the text has the foreground colour. With markers
  // on, the characters themselves are never shown: text a caller typed goes with markers off.
  bool markers = false;
};

// Text is UTF-8, as a door's source is written. A UTF-8 caller gets it as it is; a CP437 caller
// gets each character's CP437 byte, or its nearest form where CP437 has none (an em dash as
// "-", curly quotes as straight ones, an ellipsis as "..."), and "?" only where there is no
// such form. The sysop's console draws CP437, so it shows the CP437 forms. Bytes that are not
// UTF-8 are taken as CP437. Coloured, placed and ended as the style says; to the caller and the console.
void Write(Door& door, std::string_view text, const TextStyle& style = {});
inline void Write(Door& door, std::string_view text, Colour foreground) {
  TextStyle style;
  style.foreground = foreground;
  Write(door, text, style);
}
// Text without a line break, in one colour.
inline void WriteInline(Door& door, std::string_view text, Colour foreground = Colour::LightGrey) {
  TextStyle style;
  style.foreground = foreground;
  style.new_line = false;
  Write(door, text, style);
}
void NewLines(Door& door, int count = 1);
void Clear(Door& door, Colour background = Colour::Black);

// An ANSI screen file (found by FindScreen). abortable: Q, X or a space from the caller, or any
// sysop key, cuts it short. continue_prompt: "press Enter" follows.
void ShowScreen(Door& door, const std::string& name, bool continue_prompt = false, bool abortable = true);

// Flushes waiting keys, clears the screen and asks the caller's terminal whether it speaks ANSI.
// The answer is CallerHasAnsi(door).
void DetectTerminal(Door& door);
bool CallerHasAnsi(const Door& door);
// Discards the keys the caller and the sysop typed ahead.
void FlushKeys(Door& door);

}  // namespace tessera
