// A clock for tests: it stands still until the code waits, then jumps, so long limits take no time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/clock.h"

namespace tessera::platform {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int hour = 14, int minute = 3, int second = 22, std::string date = "07-15-1996")
      : ms_((hour * 3600LL + minute * 60LL + second) * 1000), date_(std::move(date)) {}
  std::int64_t MillisecondsOfDay() override { return ms_; }
  std::string DateText() override { return date_; }
  std::int64_t SteadyMilliseconds() override { return kSteadyStart + elapsed_ms_; }
  void Sleep(std::int64_t milliseconds) override {
    slept_ms += milliseconds;
    Advance(milliseconds);
  }
  void Advance(std::int64_t milliseconds) {
    ms_ = (ms_ + milliseconds) % (86400LL * 1000);
    elapsed_ms_ += milliseconds;
    if (step_at_ms_ >= 0 && elapsed_ms_ >= step_at_ms_) {
      ms_ = (step_to_ms_ + elapsed_ms_ - step_at_ms_) % (86400LL * 1000);
      step_at_ms_ = -1;
    }
  }
  // Once `after_ms` have passed from now, the time of day jumps to hh:mm:ss, as it does while
  // the code waits when summer time ends or begins.
  void StepAfter(std::int64_t after_ms, int hour, int minute, int second) {
    step_at_ms_ = elapsed_ms_ + after_ms;
    step_to_ms_ = (hour * 3600LL + minute * 60LL + second) * 1000;
  }
  // Time since the clock was made, not wrapped at midnight: for events due after one.
  std::int64_t ElapsedMilliseconds() const { return elapsed_ms_; }
  void AdvanceSeconds(std::int64_t seconds) { Advance(seconds * 1000); }
  // Sets the time of day as a clock step does (summer time, the clock set by hand): no time passes.
  void Set(int hour, int minute, int second) { ms_ = (hour * 3600LL + minute * 60LL + second) * 1000; }
  void SetDate(std::string date) { date_ = std::move(date); }

  std::int64_t slept_ms = 0;
  // Where the steady clock stands when the fake is made, as a machine's does some while after boot.
  static constexpr std::int64_t kSteadyStart = 7'200'000;

 private:
  std::int64_t ms_;
  std::int64_t elapsed_ms_ = 0;
  std::int64_t step_at_ms_ = -1;
  std::int64_t step_to_ms_ = 0;
  std::string date_;
};

}  // namespace tessera::platform
