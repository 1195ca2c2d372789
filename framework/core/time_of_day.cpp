#include "framework/core/time_of_day.h"

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"

std::int32_t SecondsOfDay() { return WallClock().Seconds(); }

int MinuteOfDay() { return static_cast<int>(WallClock().Seconds() / 60); }

std::string HourMinuteText() { return WallClock().TimeText().substr(0, 5); }

std::int16_t HourMinuteToMinutes(const std::string& hh_mm) {
  std::string last_two = hh_mm.size() >= 2 ? hh_mm.substr(hh_mm.size() - 2) : hh_mm;
  return static_cast<std::int16_t>(TextToInt16(hh_mm.substr(0, 2)) * 60 + TextToInt16(last_two));
}
