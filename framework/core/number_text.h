// Text to number as the drop files and the command line need it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessera::detail {

// The longest leading decimal number (leading blanks skipped, optional sign, digits, optional
// point and fraction), 0 when there is none.
double LeadingNumber(std::string_view text);
// Rounded to the nearest integer, a half going to the even neighbour; a value outside the
// field's range is the run-time error 6 (Overflow).
std::int16_t TextToInt16(std::string_view text);
std::int32_t TextToInt32(std::string_view text);
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);
// A count held to what a 16-bit field can store: past either end it stops at that end.
std::int16_t Int16Within(std::int32_t value);

}  // namespace tessera::detail
