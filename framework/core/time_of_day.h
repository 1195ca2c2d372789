// Readings of the wall clock in the forms the door counts with.
#pragma once

#include <cstdint>
#include <string>

// Seconds after midnight: hours x 3600 + minutes x 60 + seconds.
std::int32_t SecondsOfDay();
// Minutes after midnight: hours x 60 + minutes.
int MinuteOfDay();
// The time of day as HH:MM.
std::string HourMinuteText();
// "HH:MM" (or any text whose first and last two characters are the hour and the minute) as minutes.
std::int16_t HourMinuteToMinutes(const std::string& hh_mm);
