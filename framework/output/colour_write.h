// The one routine that writes positioned, coloured text to both screens, with colour markers.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// How ColourWrite colours and places its text; what a call leaves out is bright white on black at
// the cursor, no bell, no line break, as written and without colour markers.
struct WriteStyle {
  std::int16_t foreground = 15;
  std::int16_t background = 0;
  bool blink = false;
  bool beep = false;         // the caller's bell after the text
  std::int16_t row = 0;      // 0: where the cursor is
  std::int16_t column = 0;   // 0: where the cursor is
  bool new_line = false;     // a line break after the text
  bool centre = false;       // centred on the 80-column line; overrides column
  std::int16_t letter_case = 0;  // 1: upper case, -1: lower case
  bool markers = false;      // the marker characters colour the parts they enclose
};

// text is UTF-8 (a byte that is no UTF-8 counts as the CP437 character it is); the tracked
// cursor moves one column for each character.
void ColourWrite(VisitState& visit, std::string text, const WriteStyle& style);
// Removes the prefix-and-marker combinations ("*@", "%@", "%*@", "*%@", ...) from text.
void StripMarkerPrefixes(std::string& text, std::size_t start);
void ClearToEol(VisitState& visit, std::int16_t row, std::int16_t column, std::int16_t background);

}  // namespace tessera::detail
