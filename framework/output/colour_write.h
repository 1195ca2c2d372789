// The one routine that writes positioned, coloured text to both screens, with colour markers.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// text is UTF-8 (a byte that is no UTF-8 counts as the CP437 character it is); the tracked
// cursor moves one column for each character.
void ColourWrite(VisitState& visit, std::string text, std::int16_t foreground, std::int16_t background, std::int16_t blink,
                 std::int16_t beep, std::int16_t row, std::int16_t column, std::int16_t new_line,
                 std::int16_t centre, std::int16_t letter_case, std::int16_t markers);
// Removes the prefix-and-marker combinations ("*@", "%@", "%*@", "*%@", ...) from text.
void StripMarkerPrefixes(std::string& text, std::size_t start);
void ClearToEol(VisitState& visit, std::int16_t row, std::int16_t column, std::int16_t background);

}  // namespace tessera::detail
