/*
 * Turns wall clock readings into seconds, minutes and HH:MM text, and measures durations on the
 * steady clock, which has no midnight to correct for.
 */
#include "framework/core/time_of_day.h"

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"

namespace tessera::detail {

std::int32_t SecondsOfDay() { return WallClock().Seconds(); }

// The added 1 keeps the clock's first second from reading 0, which DoorStartSteady holds for not
// known.
std::int32_t SteadySeconds() { return static_cast<std::int32_t>(WallClock().SteadyMilliseconds() / 1000 + 1); }

std::int32_t SteadySecondsSince(std::int32_t start) { return SteadySeconds() - start; }

int MinuteOfDay() { return static_cast<int>(WallClock().Seconds() / 60); }

std::int32_t SecondsBetween(std::int32_t earlier, std::int32_t later) {
  const std::int32_t elapsed = later - earlier;
  // From 86390 to 10 is -86380, plus 86400 gives 20 seconds; whole days in between are not seen.
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

int MinutesBetween(int earlier, int later) {
  const int elapsed = later - earlier;
  return elapsed < 0 ? elapsed + kMinutesPerDay : elapsed;
}

int MinutesSince(int start_minute) { return MinutesBetween(start_minute, MinuteOfDay()); }

std::string HourMinuteText() { return WallClock().TimeText().substr(0, 5); }

std::int16_t HourMinuteToMinutes(std::string_view hh_mm) {
  // Hosts pad with blanks or write "9:04"; the number rule takes a leading number and ignores
  // the rest.
  double hours = LeadingNumber(hh_mm.substr(0, 2));
  // Counting from the end allows a one-digit hour: "9:04" gives "9:" and "04", so 540 + 4 = 544.
  double minutes = LeadingNumber(hh_mm.size() > 2 ? hh_mm.substr(hh_mm.size() - 2) : hh_mm);
  return RoundToInt16(RoundToInt16(hours * 60) + static_cast<double>(RoundToInt16(minutes)));
}

}  // namespace tessera::detail
