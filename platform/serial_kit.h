// The caller's line, as the framework sees it: the kit's operations and its carrier-loss event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Keyboard;

inline constexpr std::int16_t kFossilReady = 0x1954;

class SerialKit {
 public:
  virtual ~SerialKit() = default;
  // Port 1-4 (or a UART base address) is COM1-COM4, 0 opens nothing. For a direct port the word
  // carries the IRQ in; with fossil 1 it receives the driver's answer (kFossilReady when usable).
  // Speed 0 keeps the line settings; flow control 3 is RTS/CTS plus XON/XOFF.
  virtual void OpenPort(std::int16_t port, std::int16_t& word, std::int16_t data_bits, std::int16_t parity,
                        std::int32_t speed, std::int16_t flow_control, std::int16_t fossil) = 0;
  virtual void ClosePort() = 0;
  virtual void PurgeInput() = 0;
  virtual bool ByteWaiting() = 0;
  virtual std::uint8_t ReadByte() = 0;  // 0 at once when nothing waits
  virtual bool CarrierGone() = 0;
  virtual void SendText(std::string_view bytes) = 0;

  // The carrier-loss event: once enabled, ByteWaiting or SendText finding the carrier gone raises
  // it; the framework takes it between two of its steps.
  virtual void EnableCarrierLossEvent(bool enabled) = 0;
  virtual bool TakeCarrierLossEvent() = 0;  // true once per raise

  // Sleeps until a caller byte or a key of `keyboard` arrives, or the time passes.
  virtual void WaitForInput(Keyboard& keyboard, int milliseconds) = 0;

  // The connection the host left open under a descriptor number: the next OpenPort takes it in
  // place of the port or standard input and output (none goes back to those). With telnet, a
  // connection that is not a terminal speaks the telnet protocol; a terminal has its server.
  virtual void UseConnection(std::optional<int> /*descriptor*/, bool /*telnet*/) {}

  // Why the last OpenPort found no line ("" when it did): the sysop is told, not the caller.
  virtual std::string PortProblem() { return {}; }
};

}  // namespace platform
