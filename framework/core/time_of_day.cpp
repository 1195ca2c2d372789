#include "framework/core/time_of_day.h"

#include "framework/core/number_text.h"
#include "platform/linux/clock.h"

namespace tessera::detail {

std::int32_t SecondsOfDay(platform::Clock& clock) { return clock.Seconds(); }

std::int32_t SteadySeconds(platform::Clock& clock) {
  return static_cast<std::int32_t>(clock.SteadyMilliseconds() / 1000 + 1);
}

std::int32_t SteadySecondsSince(platform::Clock& clock, std::int32_t start) { return SteadySeconds(clock) - start; }

int MinuteOfDay(platform::Clock& clock) { return static_cast<int>(clock.Seconds() / 60); }

std::int32_t SecondsBetween(std::int32_t earlier, std::int32_t later) {
  const std::int32_t elapsed = later - earlier;
  // From 86390 to 10 is -86380, plus 86400 gives 20 seconds; whole days in between are not seen.
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

int MinutesBetween(int earlier, int later) {
  const int elapsed = later - earlier;
  return elapsed < 0 ? elapsed + kMinutesPerDay : elapsed;
}

int MinutesSince(platform::Clock& clock, int start_minute) { return MinutesBetween(start_minute, MinuteOfDay(clock)); }

std::string HourMinuteText(platform::Clock& clock) { return clock.TimeText().substr(0, 5); }

std::int16_t HourMinuteToMinutes(std::string_view hh_mm) {
  // Hosts pad with blanks or write "9:04"; the number rule takes a leading number and ignores
  // the rest.
  double hours = LeadingNumber(hh_mm.substr(0, 2));
  // Counting from the end allows a one-digit hour: "9:04" gives "9:" and "04", so 540 + 4 = 544.
  double minutes = LeadingNumber(hh_mm.size() > 2 ? hh_mm.substr(hh_mm.size() - 2) : hh_mm);
  return RoundToInt16(RoundToInt16(hours * 60) + static_cast<double>(RoundToInt16(minutes)));
}

}  // namespace tessera::detail
