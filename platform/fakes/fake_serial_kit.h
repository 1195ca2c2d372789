// A serial kit for tests: records what is sent and plays the caller's bytes and carrier.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/fakes/fake_clock.h"
#include "platform/keyboard.h"
#include "platform/serial_kit.h"

namespace platform {

// Plays a caller's line from a queue of timed bytes, and records calls in public fields that a
// test reads or sets directly. Receive and ReceiveAt fill the same queue and only its front is
// examined, so a byte not yet due holds back those behind it. Polling, reading and sending pass
// through CheckCarrier, which latches an event when the carrier is lost and events are enabled.
class FakeSerialKit final : public SerialKit {
 public:
  explicit FakeSerialKit(FakeClock& clock) : clock_(clock) {}

  struct OpenCall {
    std::int16_t port, word_in;
    std::int16_t fossil;
  };

  void OpenPort(std::int16_t port, std::int16_t& word, std::int16_t, std::int16_t, std::int32_t, std::int16_t,
                std::int16_t fossil) override {
    opens.push_back({port, word, fossil});
    // Port 0 is still recorded in opens but leaves the kit closed, so sends are dropped and reads
    // give 0.
    open_ = port != 0;
    if (fossil == 1) word = fossil_answer;
  }
  void ClosePort() override {
    if (open_) ++closes;
    open_ = false;
  }
  // Drops bytes already due; those timed for later stay queued and still arrive.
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
    // 0 also stands for nothing to read, so call ByteWaiting first to tell it from a real zero
    // byte.
    if (!ByteWaiting()) return 0;
    std::uint8_t b = incoming_.front().second;
    incoming_.pop_front();
    return b;
  }
  // Unlike ByteWaiting, this raises no event.
  bool CarrierGone() override { return open_ && carrier_lost; }
  void SendText(std::string_view bytes) override {
    if (!open_) return;
    if (CheckCarrier()) return;
    sent.append(bytes);
  }
  void UseConnection(std::optional<int> descriptor, bool telnet) override { connection = {descriptor, telnet}; }
  void EnableCarrierLossEvent(bool enabled) override { event_enabled = enabled; }
  bool TakeCarrierLossEvent() override {
    bool raised = raised_;
    raised_ = false;
    return raised;
  }
  // Sleeps the full time in one step, even if a byte falls due partway. The ByteWaiting check can
  // itself raise the carrier event.
  void WaitForInput(Keyboard& keyboard, int milliseconds) override {
    ++waits;
    if (keyboard.KeyPending() || ByteWaiting()) return;
    clock_.Sleep(milliseconds);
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

  std::string sent;
  std::vector<OpenCall> opens;
  int closes = 0, purges = 0, waits = 0;
  bool carrier_lost = false;
  bool event_enabled = false;
  std::int16_t fossil_answer = kFossilReady;
  std::pair<std::optional<int>, bool> connection{std::nullopt, false};  // the last UseConnection

 private:
  // Needs a non-empty queue; -1 marks a byte due at once.
  bool Due() const { return incoming_.front().first < 0 || clock_.Seconds() >= incoming_.front().first; }
  bool CheckCarrier() {
    if (carrier_lost && event_enabled) raised_ = true;
    return carrier_lost;
  }
  FakeClock& clock_;
  std::deque<std::pair<std::int64_t, std::uint8_t>> incoming_;
  bool open_ = false;
  bool raised_ = false;
};

}  // namespace platform
