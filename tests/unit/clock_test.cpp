/*
 * Checks how a time of day becomes text, how delay units become milliseconds, and what the system
 * clock reports. The text is tested on a clock stopped at a chosen moment, so the results are
 * exact. The system clock runs for real, so its tests set the time zone for a scope and compare
 * within a tolerance or against a pattern.
 */
#include "platform/linux/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace tessera::platform {
namespace {

// A clock stopped at a given moment, so TimeText can be pinned without the wall clock.
class StoppedClock final : public Clock {
 public:
  explicit StoppedClock(std::int64_t ms) : ms_(ms) {}
  std::int64_t MillisecondsOfDay() override { return ms_; }
  std::string DateText() override { return "01-01-1990"; }
  std::int64_t SteadyMilliseconds() override { return 1; }
  void Sleep(std::int64_t) override {}

 private:
  std::int64_t ms_;
};

TEST(ClockTest, TimeTextIsTwentyFourHourClockTruncatedToTheSecond) {
  // For example 3723999 ms is 3723 whole seconds, or 01:02:03; the 999 ms are dropped, so even the
  // last millisecond of the day stays at 23:59:59.
  struct Case {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {999, "00:00:00"},
      {(1 * 3600 + 2 * 60 + 3) * 1000LL + 999, "01:02:03"},
      {(13 * 3600 + 5 * 60) * 1000LL, "13:05:00"},
      {86'400'000LL - 1, "23:59:59"},
  };
  for (const Case& c : cases) {
    StoppedClock clock(c.ms);
    EXPECT_EQ(clock.TimeText(), c.text) << c.ms;
  }
}

TEST(ClockTest, DelayUnitsAreEighteenTicksOfThePcTimer) {
  // A tick lasts about 54.925 ms, so 3 units are 54 ticks or 2965.97 ms, rounded to the nearest
  // millisecond. Zero and negative units give no delay.
  EXPECT_EQ(DelayUnitsToMilliseconds(3), 2966);
  EXPECT_EQ(DelayUnitsToMilliseconds(1), 989);
  EXPECT_EQ(DelayUnitsToMilliseconds(5), 4943);
  EXPECT_EQ(DelayUnitsToMilliseconds(0), 0);
  EXPECT_EQ(DelayUnitsToMilliseconds(-2), 0);
}

// Runs with TZ set for the test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied because setenv may invalidate the pointer from getenv. had_ keeps a
    // TZ that was set but empty apart from one that was not set.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(SystemClockTest, ReadsLocalTimeNotUtc) {
  SystemClock clock;
  std::int64_t utc, ahead;
  {
    ZoneScope zone("UTC0");
    utc = clock.MillisecondsOfDay();
  }
  {
    ZoneScope zone("XYZ-3");  // three hours east of UTC
    ahead = clock.MillisecondsOfDay();
  }
  constexpr std::int64_t kDay = 86'400'000;
  // Wraps the difference into one day: 22:00 UTC is 01:00 in the other zone, so -21 hours becomes
  // 3.
  std::int64_t shift = ((ahead - utc) % kDay + kDay) % kDay;
  // The five seconds allow for the time that passes between the two readings.
  EXPECT_NEAR(static_cast<double>(shift), 3 * 3'600'000.0, 5'000.0);
  EXPECT_GE(utc, 0);
  EXPECT_LT(utc, kDay);
}

TEST(SystemClockTest, DateTextIsMonthDayYear) {
  ZoneScope zone("UTC0");
  SystemClock clock;
  std::string date = clock.DateText();
  ASSERT_TRUE(std::regex_match(date, std::regex(R"((0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-(19|20)[0-9]{2})"))) << date;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  EXPECT_EQ(std::stoi(date.substr(6)), tm.tm_year + 1900);
}

TEST(SystemClockTest, SleepWaitsAtLeastTheTimeAsked) {
  SystemClock clock;
  auto start = std::chrono::steady_clock::now();
  clock.Sleep(30);
  clock.Sleep(0);
  // Zero and negative times must simply return.
  clock.Sleep(-5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace tessera::platform
