// Small text rules shared by the line-oriented drop files of other hosts: the left and right ends
// of a line, and the call time as HH:MM and as minutes after midnight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/number_text.h"
#include "platform/clock.h"
#include "platform/platform.h"

// The first n characters, or the whole text when it is shorter.
inline std::string LeftText(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

// The last n characters, or the whole text when it is shorter.
inline std::string RightText(std::string_view text, std::size_t n) {
  return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}

// The clock's time of day as HH:MM.
inline std::string ClockHourMinute() { return platform::Os().clock->TimeText().substr(0, 5); }

// Hours from the first two characters, minutes from the last two: "09:04" gives 544. Hosts pad
// with blanks or write "9:04"; the number rules take a leading number and ignore the rest.
inline std::int16_t HourMinuteMinutes(std::string_view hh_mm) {
  double hours = LeadingNumber(LeftText(hh_mm, 2));
  double minutes = LeadingNumber(RightText(hh_mm, 2));
  return RoundToInt16(RoundToInt16(hours * 60) + static_cast<double>(RoundToInt16(minutes)));
}
