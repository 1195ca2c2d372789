// Readings of the wall clock in the forms the door counts with, and of the steady clock that
// durations are measured on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/clock.h"

namespace tessera::detail {

inline constexpr std::int32_t kSecondsPerDay = 86400;
inline constexpr int kMinutesPerDay = 1440;

// Seconds after midnight: hours x 3600 + minutes x 60 + seconds.
std::int32_t SecondsOfDay(platform::Clock& clock);
// The clock starts again at midnight: a span from one time of day to a later one that crosses
// it still counts on from the day's end.
std::int32_t SecondsBetween(std::int32_t earlier, std::int32_t later);
int MinutesBetween(int earlier, int later);
// From a time of day to now.
int MinutesSince(platform::Clock& clock, int start_minute);
// Seconds on the steady clock (never 0): a time of day can step back or forward an hour, or be
// set by hand, and idle time, answer limits and waits must not see that.
std::int32_t SteadySeconds(platform::Clock& clock);
// From a reading of SteadySeconds to now.
std::int32_t SteadySecondsSince(platform::Clock& clock, std::int32_t start);
// Minutes after midnight: hours x 60 + minutes.
int MinuteOfDay(platform::Clock& clock);
// The time of day as HH:MM.
std::string HourMinuteText(platform::Clock& clock);
// Hours from the first two characters (times 60, rounded) plus minutes from the last two,
// rounded: "09:04" gives 544.
std::int16_t HourMinuteToMinutes(std::string_view hh_mm);

}  // namespace tessera::detail
