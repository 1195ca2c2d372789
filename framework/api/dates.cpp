/*
 * Turns date text into a Date and back, and puts a length of time into words. ParseDate answers
 * text it can't accept with an empty Date rather than an error, and FormatDate gives an empty
 * string for a date that is not Known. Now joins the two, with the date and the seconds of the
 * door's wall clock. Nothing is kept between calls.
 */
#include "tessera/dates.h"

#include <ctime>
#include <vector>

#include "framework/api/visit.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

bool Digits(std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos; }

// The text must have passed Digits first. ParseDate hands over four digits at the most, so the int
// can't overflow.
int Value(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12 before this is called.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

Date ParseDate(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // With just these two lengths let through, the fixed positions below are in bounds and the year
  // has two or four digits.
  if (text.size() != 8 && text.size() != 10) return {};
  const char separator = text[2];
  if ((separator != '-' && separator != '/') || text[5] != separator) return {};
  const std::string_view month = text.substr(0, 2), day = text.substr(3, 2), year = text.substr(6);
  if (!Digits(month) || !Digits(day) || !Digits(year)) return {};
  Date date{Value(year), Value(month), Value(day)};
  // Two digits from 80 up fall in the 1900s, the rest in the 2000s: "01-31-80" is 1980 and
  // "01-31-79" is 2079. Four digits are taken as they stand.
  if (year.size() == 2) date.year += date.year >= 80 ? 1900 : 2000;
  // The month is tested ahead of DaysIn, which would read outside its table otherwise.
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > DaysIn(date.year, date.month))
    return {};
  return date;
}

std::string FormatDate(const Date& date, std::string_view format, std::int32_t seconds_of_day) {
  if (!date.Known() || format.empty()) return {};
  std::tm when{};
  when.tm_year = date.year - 1900;
  when.tm_mon = date.month - 1;
  when.tm_mday = date.day;
  when.tm_hour = seconds_of_day / 3600 % 24;
  when.tm_min = seconds_of_day / 60 % 60;
  when.tm_sec = seconds_of_day % 60;
  when.tm_isdst = -1;
  // The day of the week and of the year, from the date alone (timegm needs no time zone).
  std::tm noon = when;
  noon.tm_hour = 12;
  const std::time_t stamp = ::timegm(&noon);
  std::tm filled{};
  ::gmtime_r(&stamp, &filled);
  // Just these two fields are copied back, so the hour stays the caller's and not the noon used
  // for the sum.
  when.tm_wday = filled.tm_wday;
  when.tm_yday = filled.tm_yday;
  const std::string pattern(format);
  std::vector<char> out(64 + pattern.size() * 4);
  for (;;) {
    const std::size_t length = std::strftime(out.data(), out.size(), pattern.c_str(), &when);
    // strftime returns 0 for a buffer that is too small and also for a result that is empty, so
    // growth stops once past 4096 bytes. A two-character format starts at 72 bytes and gives up at
    // 4608 with an empty string.
    if (length > 0 || out.size() > 4096) return std::string(out.data(), length);
    out.resize(out.size() * 2);
  }
}

Date Today(Door& door) { return ParseDate(DoorAccess::Of(door).state.WallClock().DateText()); }

std::string Now(Door& door, std::string_view format) {
  return FormatDate(Today(door), format, DoorAccess::Of(door).state.WallClock().Seconds());
}

// The largest unit that fits is given, and the next one down if it isn't zero; what is left is
// dropped, not rounded. 90061 seconds give "1 day 1 hour", and 3605 give "1 hour".
std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  struct Unit {
    std::int64_t seconds;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
  auto words = [](std::int64_t count, const char* name) {
    return std::to_string(count) + " " + name + (count == 1 ? "" : "s");
  };
  for (std::size_t i = 0; i < std::size(kUnits); ++i) {
    // The last unit is not skipped, so zero comes out as "0 seconds".
    if (seconds < kUnits[i].seconds && i + 1 < std::size(kUnits)) continue;
    const std::int64_t count = seconds / kUnits[i].seconds;
    std::string text = words(count, kUnits[i].name);
    if (i + 1 < std::size(kUnits)) {
      const std::int64_t rest = seconds % kUnits[i].seconds / kUnits[i + 1].seconds;
      if (rest > 0) text += " " + words(rest, kUnits[i + 1].name);
    }
    return text;
  }
  return "0 seconds";
}

}  // namespace tessera
