#include "platform/linux/clock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tessera::platform {

std::string Clock::TimeText() {
  std::int64_t seconds = MillisecondsOfDay() / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

namespace {

// The wall clock read once, so the milliseconds and the broken-down time agree.
struct LocalNow {
  std::tm tm{};
  long milliseconds = 0;
};

LocalNow ReadLocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow result;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &result.tm);
  result.milliseconds = now.tv_nsec / 1000000;
  return result;
}

}  // namespace

std::int64_t SystemClock::MillisecondsOfDay() {
  LocalNow now = ReadLocalNow();
  // A leap second shows as :60; fold it into :59 so the day never holds more than 86,400 s.
  int second = now.tm.tm_sec > 59 ? 59 : now.tm.tm_sec;
  return ((now.tm.tm_hour * 60LL + now.tm.tm_min) * 60 + second) * 1000 + now.milliseconds;
}

std::string SystemClock::DateText() {
  LocalNow now = ReadLocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_year + 1900);
  return text;
}

std::int64_t SystemClock::SteadyMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;
}

void SystemClock::Sleep(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  // A signal cuts the sleep short; carry on with what is left so a delay is never shortened.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace tessera::platform
