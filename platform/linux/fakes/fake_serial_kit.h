// A serial kit for tests: records what is sent and plays the caller's bytes and carrier.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/fakes/fake_clock.h"
#include "platform/linux/fakes/fake_keyboard.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"

namespace tessera::platform {

class FakeSerialKit final : public SerialKit {
 public:
  explicit FakeSerialKit(FakeClock& clock) : clock_(clock) {}

  struct OpenCall {
    std::int16_t port, word_in;
    std::int16_t fossil;
  };

  void OpenPort(std::int16_t port, std::int16_t& word, const LineSettings&, bool fossil) override {
    opens.push_back({port, word, fossil});
    open_ = port != 0;
    if (fossil) word = fossil_answer;
  }
  void ClosePort() override {
    if (open_) ++closes;
    open_ = false;
  }
  void ClosePortForReopen() override {
    if (open_) ++reopen_closes;
    open_ = false;
  }
  bool ReopenRefreshesPort() const override { return reopen_refreshes; }
  void PurgeInput() override {
    if (!open_) return;
    ++purges;
    while (!incoming_.empty() && Due()) incoming_.pop_front();
  }
  bool ByteWaiting() override {
    if (!open_) return false;
    if (CheckCarrier()) return false;
    return !incoming_.empty() && Due();
  }
  std::uint8_t ReadByte() override {
    if (!ByteWaiting()) return 0;
    std::uint8_t b = incoming_.front().second;
    incoming_.pop_front();
    return b;
  }
  bool CarrierGone() override { return open_ && (carrier_lost || (carrier_lost_at >= 0 && clock_.Seconds() >= carrier_lost_at)); }
  // Takes what `room` allows; a line with no room left waits its while, as the real kit does.
  std::size_t SendText(std::string_view bytes) override {
    longest_send = std::max(longest_send, bytes.size());
    if (!open_ || CheckCarrier()) return bytes.size();
    std::size_t take = std::min(bytes.size(), room);
    sent.append(bytes.substr(0, take));
    if (room != kNoHold) room -= take;
    if (take < bytes.size()) {
      // A door that waits a whole day for the caller would wait for ever: fail, do not hang.
      if (++holds > 86400) throw std::runtime_error("output held for a day");
      clock_.Sleep(kSendHoldMilliseconds);
      if (release_at >= 0 && clock_.Seconds() >= release_at) room = kNoHold;
    }
    return take;
  }
  void PurgeOutput() override {
    if (open_) ++output_purges;
  }
  std::string PortProblem() override { return port_problem; }
  std::size_t RunBytes() override { return open_ ? run_bytes : 0; }
  void UseConnection(std::optional<int> descriptor, bool telnet) override { connection = {descriptor, telnet}; }
  void EnableCarrierLossEvent(bool enabled) override { event_enabled = enabled; }
  bool TakeCarrierLossEvent() override {
    bool raised = raised_;
    raised_ = false;
    return raised;
  }
  // Sleeps as the real kit does: until the wait is over or a byte, a key or a hang-up arrives.
  void WaitForInput(Keyboard& keyboard, int milliseconds) override {
    ++waits;
    if (on_wait && on_wait()) return;
    wait_asked_ms.push_back(milliseconds);
    if (keyboard.KeyPending() || ByteWaiting()) return;
    std::int64_t sleep = milliseconds;
    const auto until_second = [this](std::int64_t second) {
      return std::max<std::int64_t>(second * 1000 - clock_.MillisecondsOfDay(), 0);
    };
    if (open_ && !incoming_.empty()) sleep = std::min(sleep, until_second(incoming_.front().first));
    if (open_ && carrier_lost_at >= 0) sleep = std::min(sleep, until_second(carrier_lost_at));
    if (auto* keys = dynamic_cast<FakeKeyboard*>(&keyboard); keys != nullptr)
      sleep = std::min(sleep, keys->MillisecondsToNextKey());
    clock_.Sleep(sleep);
  }

  // The caller types: bytes waiting now, or arriving at a second of the fake clock.
  void Receive(const std::string& bytes) {
    for (char c : bytes) incoming_.emplace_back(-1, static_cast<std::uint8_t>(c));
  }
  void ReceiveAt(std::int64_t seconds_of_day, const std::string& bytes) {
    for (char c : bytes) incoming_.emplace_back(seconds_of_day, static_cast<std::uint8_t>(c));
  }
  bool IsOpen() const { return open_; }
  std::string TakeSent() { return std::exchange(sent, {}); }

  static constexpr std::size_t kNoHold = static_cast<std::size_t>(-1);

  std::string sent;
  std::vector<OpenCall> opens;
  bool reopen_refreshes = true;  // a tty device's port; false: a descriptor kept as it is
  int closes = 0, reopen_closes = 0, purges = 0, output_purges = 0, waits = 0;
  std::vector<int> wait_asked_ms;  // how long each wait was asked to sleep at most
  // What else may wake the door as it waits (another node's line): true when something did.
  std::function<bool()> on_wait;
  // The caller's flow control: bytes the line takes before it holds the rest back, and the
  // second of the fake clock at which the caller lets it go again (-1: never).
  std::size_t room = kNoHold;
  std::size_t run_bytes = 0;     // what the line says it takes in one write (0: it does not say)
  std::size_t longest_send = 0;  // the longest text the door has offered at once
  std::int64_t release_at = -1;
  int holds = 0;
  bool carrier_lost = false;
  std::int64_t carrier_lost_at = -1;  // the second of the fake clock at which the line drops
  bool event_enabled = false;
  std::string port_problem;  // why the line never opened, as PortProblem says it
  std::int16_t fossil_answer = kFossilReady;
  std::pair<std::optional<int>, bool> connection{std::nullopt, false};  // the last UseConnection

 private:
  bool Due() const { return incoming_.front().first < 0 || clock_.Seconds() >= incoming_.front().first; }
  bool CheckCarrier() {
    if (carrier_lost_at >= 0 && clock_.Seconds() >= carrier_lost_at) carrier_lost = true;
    if (carrier_lost && event_enabled) raised_ = true;
    return carrier_lost;
  }
  FakeClock& clock_;
  std::deque<std::pair<std::int64_t, std::uint8_t>> incoming_;
  bool open_ = false;
  bool raised_ = false;
};

}  // namespace tessera::platform
