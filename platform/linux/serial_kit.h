// The caller's line, as the framework sees it: the kit's operations and its carrier-loss event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessera::platform {

class Keyboard;

inline constexpr std::int16_t kFossilReady = 0x1954;
// How long SendText waits for room on a line that takes nothing before it hands back.
inline constexpr int kSendHoldMilliseconds = 1000;

// How OpenPort sets the line; what is left out keeps what the host set, with both kinds of flow
// control.
struct LineSettings {
  std::int16_t data_bits = 0;     // 0 keeps 8; 5 to 8 otherwise
  std::int16_t parity = 0;        // 0 none, 1 odd, 2 even
  std::int32_t speed = 0;         // 0 keeps what the host left
  std::int16_t flow_control = 3;  // bit 0 XON/XOFF both ways, bit 1 RTS/CTS
};

class SerialKit {
 public:
  virtual ~SerialKit() = default;
  // Port 1-4 (or a UART base address) is COM1-COM4, 0 opens nothing. For a direct port the word
  // carries the IRQ in; with fossil it receives the driver's answer (kFossilReady when usable).
  virtual void OpenPort(std::int16_t port, std::int16_t& word, const LineSettings& settings, bool fossil) = 0;
  // Gives the line back to the host with the settings it had when the first OpenPort found it.
  virtual void ClosePort() = 0;
  // Closes the port for the idle refresh, which opens the same port again soon: the line stays
  // in the door's mode meanwhile, so a caller typing in between never meets the host's cooked
  // settings (echo, signal keys). The next OpenPort of that port takes it up again; ClosePort,
  // or opening another port, gives it back.
  virtual void ClosePortForReopen() = 0;
  // True when that close and reopen does something to the line (a tty device opened by name);
  // a descriptor the host handed over is kept exactly as it is across it, so there it is moot.
  virtual bool ReopenRefreshesPort() const = 0;
  virtual void PurgeInput() = 0;
  virtual bool ByteWaiting() = 0;
  virtual std::uint8_t ReadByte() = 0;  // 0 at once when nothing waits
  virtual bool CarrierGone() = 0;
  // Sends bytes in order and returns how many of the first ones it dealt with: sent, gathered to
  // go out with what follows, or dropped because no port is open or carrier is gone. It waits for
  // room at most kSendHoldMilliseconds without progress; fewer than all means the line is holding
  // output back (the caller's XOFF, or a peer that stopped reading) and the rest may be offered
  // again. Gathered text goes out before the kit waits, on Flush, when no bytes are given and past a
  // run the line takes in a tenth of a second; a look for a byte or at carrier sends nothing, so a
  // screen that looks for an abort key between its pieces still goes out in whole runs.
  virtual std::size_t SendText(std::string_view bytes) = 0;
  // Sends what was gathered, waiting for room as SendText does; what the line holds back after
  // that shows as OutputPending.
  virtual void Flush() {}
  // The longest run the line takes in one write, as SendText gathers text for it; 0 when the kit
  // does not say. A screen offered in runs this long goes out in as few writes as the line allows.
  virtual std::size_t RunBytes() { return 0; }
  // Drops what was sent but is still held on the way out, once the door gives up on a caller
  // who holds its output back.
  virtual void PurgeOutput() = 0;
  // True while text the kit took is held back by the line (a gathered run, or telnet framing it
  // keeps whole) and waits to be offered again.
  virtual bool OutputPending() { return false; }

  // The carrier-loss event: once enabled, ByteWaiting or SendText finding the carrier gone raises
  // it; the framework takes it between two of its steps.
  virtual void EnableCarrierLossEvent(bool enabled) = 0;
  virtual bool TakeCarrierLossEvent() = 0;  // true once per raise

  // Sleeps until a caller byte or a key of `keyboard` arrives, or the time passes.
  virtual void WaitForInput(Keyboard& keyboard, int milliseconds) = 0;

  // The connection the host left open under a descriptor number: the next OpenPort takes it in
  // place of the port or standard input and output (none goes back to those). Only a descriptor
  // that came with the program is the host's; any other is refused (PortProblem says why).
  // With telnet the line speaks the telnet protocol: a connection handed over by number was
  // negotiated by its host, so the door answers the client but asks for nothing (a terminal
  // there has its telnet handled by its server); on standard input and output the door offers
  // its options only on a socket, where it is the first to speak, and only answers on a pty or
  // pipe that relays a client.
  virtual void UseConnection(std::optional<int> /*descriptor*/, bool /*telnet*/) {}

  // The caller's window (width, height) as the telnet client last reported it, else as the line
  // knows it (a terminal's window size, followed as it changes); 0, 0 when neither says.
  virtual std::pair<int, int> ReportedWindow() { return {0, 0}; }

  // Why the last OpenPort found no line ("" when it did): the sysop is told, not the caller.
  virtual std::string PortProblem() { return {}; }
};

}  // namespace tessera::platform
