// The wall clock, and the steady clock that durations are measured with.
#pragma once

#include <cstdint>
#include <string>

namespace tessera::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds after local midnight.
  virtual std::int64_t MillisecondsOfDay() = 0;
  // Today as MM-DD-YYYY.
  virtual std::string DateText() = 0;
  // Milliseconds on a clock that only runs forward at one pace, whatever is done to the time of
  // day (a change to or from summer time, the clock set by hand or by NTP): idle time, limits
  // and waits are measured on it. Never 0, so 0 can stand for "not yet".
  virtual std::int64_t SteadyMilliseconds() = 0;
  // Sleeps; a fake clock advances instead.
  virtual void Sleep(std::int64_t milliseconds) = 0;

  // The time of day as HH:MM:SS (24-hour clock).
  std::string TimeText();
  // Whole seconds after midnight.
  std::int32_t Seconds() { return static_cast<std::int32_t>(MillisecondsOfDay() / 1000); }
  // How long until the next whole second begins (1 to 1000).
  int MillisecondsToNextSecond() { return static_cast<int>(1000 - MillisecondsOfDay() % 1000); }
};

class SystemClock final : public Clock {
 public:
  std::int64_t MillisecondsOfDay() override;
  std::string DateText() override;
  std::int64_t SteadyMilliseconds() override;
  void Sleep(std::int64_t milliseconds) override;
};

// One unit of the door's delays: 18 ticks of the PC's 18.2065 Hz timer, a little under a second.
inline constexpr double kTicksPerSecond = 18.2065;
inline constexpr int kTicksPerDelayUnit = 18;
inline std::int64_t DelayUnitsToMilliseconds(int units) {
  return units <= 0 ? 0 : static_cast<std::int64_t>(units * kTicksPerDelayUnit * 1000.0 / kTicksPerSecond + 0.5);
}

}  // namespace tessera::platform
