// A keyboard for tests: keys queued up front, or due at a second of the fake clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/fakes/fake_clock.h"
#include "platform/keyboard.h"

namespace platform {

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

  // A key waiting now.
  void Press(std::string key) { keys_.emplace_back(-1, std::move(key)); }
  void PressText(const std::string& text) {
    for (char c : text) Press(std::string(1, c));
  }
  void PressExtended(std::uint8_t scan) { Press(std::string{'\0', static_cast<char>(scan)}); }
  // A key that arrives once the clock reaches seconds_of_day (keep them in time order).
  void PressAt(std::int64_t seconds_of_day, std::string key) { keys_.emplace_back(seconds_of_day, std::move(key)); }

  std::string ReadKey() override {
    if (!KeyPending()) return {};
    std::string key = keys_.front().second;
    keys_.pop_front();
    return key;
  }
  bool KeyPending() override {
    return !keys_.empty() && (keys_.front().first < 0 || clock_.Seconds() >= keys_.front().first);
  }
  bool WaitForKey(int milliseconds) override {
    if (KeyPending()) return true;
    clock_.Sleep(milliseconds);
    return KeyPending();
  }
  int WaitDescriptor() override { return -1; }
  bool Gone() override { return gone; }
  bool gone = false;  // the keyboard's terminal has hung up
  std::size_t Remaining() const { return keys_.size(); }

 private:
  FakeClock& clock_;
  std::deque<std::pair<std::int64_t, std::string>> keys_;
};

}  // namespace platform
