// A keyboard for tests: keys queued up front, or due at a second of the fake clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/linux/fakes/fake_clock.h"
#include "platform/linux/keyboard.h"

namespace tessera::platform {

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

  // A key waiting now.
  void Press(std::string key) { keys_.push_back({-1, -1, std::move(key)}); }
  void PressText(const std::string& text) {
    for (char c : text) Press(std::string(1, c));
  }
  void PressExtended(std::uint8_t scan) { Press(std::string{'\0', static_cast<char>(scan)}); }
  // A key that arrives once the clock reaches seconds_of_day (keep them in time order).
  void PressAt(std::int64_t seconds_of_day, std::string key) { keys_.push_back({seconds_of_day, -1, std::move(key)}); }
  // A key that arrives this many seconds from now, midnight or not.
  void PressAfter(std::int64_t seconds, std::string key) {
    keys_.push_back({-1, clock_.ElapsedMilliseconds() + seconds * 1000, std::move(key)});
  }

  std::string ReadKey() override {
    if (!KeyPending()) return {};
    std::string key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  bool KeyPending() override {
    if (keys_.empty()) return false;
    const Queued& next = keys_.front();
    if (next.after_ms >= 0) return clock_.ElapsedMilliseconds() >= next.after_ms;
    return next.at_second < 0 || clock_.Seconds() >= next.at_second;
  }
  bool WaitForKey(int milliseconds) override {
    if (KeyPending()) return true;
    clock_.Sleep(milliseconds);
    return KeyPending();
  }
  int WaitDescriptor() override { return -1; }
  // How long until the next queued key is due (0 when it is; a long while when none is queued).
  std::int64_t MillisecondsToNextKey() const {
    if (keys_.empty()) return std::int64_t{1} << 40;
    const Queued& next = keys_.front();
    if (next.after_ms >= 0) return std::max<std::int64_t>(next.after_ms - clock_.ElapsedMilliseconds(), 0);
    if (next.at_second < 0) return 0;
    return std::max<std::int64_t>(next.at_second * 1000 - clock_.MillisecondsOfDay(), 0);
  }
  bool Gone() override { return gone; }
  bool gone = false;  // the keyboard's terminal has hung up
  std::size_t Remaining() const { return keys_.size(); }

 private:
  FakeClock& clock_;
  struct Queued {
    std::int64_t at_second;  // due at this second of the day, or -1
    std::int64_t after_ms;   // due once the clock has run this long, or -1
    std::string key;
  };
  std::deque<Queued> keys_;
};

}  // namespace tessera::platform
