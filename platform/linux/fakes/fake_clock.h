// A clock for tests: it stands still until the code waits, then jumps, so long limits take no time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/clock.h"

namespace platform {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int hour = 14, int minute = 3, int second = 22, std::string date = "07-15-1996")
      : ms_((hour * 3600LL + minute * 60LL + second) * 1000), date_(std::move(date)) {}
  std::int64_t MillisecondsOfDay() override { return ms_; }
  std::string DateText() override { return date_; }
  void Sleep(std::int64_t milliseconds) override {
    slept_ms += milliseconds;
    Advance(milliseconds);
  }
  void Advance(std::int64_t milliseconds) {
    ms_ = (ms_ + milliseconds) % (86400LL * 1000);
    elapsed_ms_ += milliseconds;
  }
  // Time since the clock was made, not wrapped at midnight: for events due after one.
  std::int64_t ElapsedMilliseconds() const { return elapsed_ms_; }
  void AdvanceSeconds(std::int64_t seconds) { Advance(seconds * 1000); }
  void Set(int hour, int minute, int second) { ms_ = (hour * 3600LL + minute * 60LL + second) * 1000; }
  void SetDate(std::string date) { date_ = std::move(date); }

  std::int64_t slept_ms = 0;

 private:
  std::int64_t ms_;
  std::int64_t elapsed_ms_ = 0;
  std::string date_;
};

}  // namespace platform
