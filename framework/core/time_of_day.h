// Readings of the wall clock in the forms the door counts with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Seconds after midnight: hours x 3600 + minutes x 60 + seconds.
std::int32_t SecondsOfDay();
// Minutes after midnight: hours x 60 + minutes.
int MinuteOfDay();
// The time of day as HH:MM.
std::string HourMinuteText();
// Hours from the first two characters (times 60, rounded) plus minutes from the last two,
// rounded: "09:04" gives 544.
std::int16_t HourMinuteToMinutes(std::string_view hh_mm);
