/*
 * Reads a number from the front of a text as a double, then rounds it into a 16-bit or 32-bit
 * field. Text without a number counts as 0, while a number too large raises Overflow. Int16Within
 * clamps instead of raising.
 */
#include "framework/core/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/linux/door_error.h"

namespace tessera::detail {

// Copies only sign, digits and point before strtod sees them, so exponents and hex are not read:
// "1E5" gives 1 and "0x10" gives 0.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
  }
  // A lone sign or point has no digit and gives 0.
  if (!digits) return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

namespace {
template <typename T>
T RoundChecked(double value) {
  double rounded = std::nearbyint(value);  // the default rounding mode sends halves to even
  // The range is checked after rounding: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and
  // overflows in 16 bits.
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<T>::min() || rounded > std::numeric_limits<T>::max())
    throw DoorError{errnum::kOverflow};
  return static_cast<T>(rounded);
}
}  // namespace

std::int16_t RoundToInt16(double value) { return RoundChecked<std::int16_t>(value); }
std::int32_t RoundToInt32(double value) { return RoundChecked<std::int32_t>(value); }
std::int16_t TextToInt16(std::string_view text) { return RoundToInt16(LeadingNumber(text)); }
std::int32_t TextToInt32(std::string_view text) { return RoundToInt32(LeadingNumber(text)); }

std::int16_t Int16Within(std::int32_t value) {
  // 40000 becomes 32767 here, where RoundToInt16 would throw.
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

}  // namespace tessera::detail
