// Dates and times as a door shows them: now, the drop file's dates, and how long something took.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tessera/door.h"

namespace tessera {

// A calendar date; all 0 when not known.
struct Date {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  bool Known() const { return year != 0; }
  friend bool operator==(const Date&, const Date&) = default;
};

// A date as the drop files write them: MM-DD-YY, MM/DD/YY or with four-digit years (80 to 99
// are the 1900s, 00 to 79 the 2000s). Anything else, or a month or day out of range, is not known.
Date ParseDate(std::string_view text);

// The date (and time of day, in seconds after midnight) by the door author's format, with
// strftime's conversions ("%d %B %Y", "%a %H:%M"); "" for a date not known. Names of days and
// months are English, unless the door sets a locale for times of its own (LC_TIME).
std::string FormatDate(const Date& date, std::string_view format, std::int32_t seconds_of_day = 0);
// Now, on the door's clock (the one its limits are counted on), by the same format.
std::string Now(Door& door, std::string_view format);
// Today on the door's clock.
Date Today(Door& door);

// How long, in words: "45 seconds", "1 minute 5 seconds", "2 hours 10 minutes", "3 days 4 hours"
// (the two largest units, the second left out when 0). Negative counts as 0.
std::string DurationText(std::int64_t seconds);

}  // namespace tessera
