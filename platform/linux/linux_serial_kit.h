// The serial kit on Linux: a tty device (direct port), the connection on standard input and
// output that the BBS host handed over (FOSSIL mode), or one it left open under a descriptor
// number; telnet spoken on a connection that asks for it.
#pragma once

#include <memory>
#include <optional>

#include "platform/linux/serial_kit.h"

namespace tessera::platform {

class Clock;

class LinuxSerialKit final : public SerialKit {
 public:
  LinuxSerialKit();
  ~LinuxSerialKit() override;  // releases an open port
  LinuxSerialKit(const LinuxSerialKit&) = delete;
  LinuxSerialKit& operator=(const LinuxSerialKit&) = delete;

  void OpenPort(std::int16_t port, std::int16_t& word, const LineSettings& settings, bool fossil) override;
  void ClosePort() override;
  void ClosePortForReopen() override;
  bool ReopenRefreshesPort() const override;
  void PurgeInput() override;
  bool ByteWaiting() override;
  std::uint8_t ReadByte() override;
  bool CarrierGone() override;
  std::size_t SendText(std::string_view bytes) override;
  void Flush() override;
  std::size_t RunBytes() override;
  void PurgeOutput() override;
  bool OutputPending() override;
  void EnableCarrierLossEvent(bool enabled) override;
  bool TakeCarrierLossEvent() override;
  void WaitForInput(Keyboard& keyboard, int milliseconds) override;
  std::string PortProblem() override;
  std::pair<int, int> ReportedWindow() override;
  void UseConnection(std::optional<int> descriptor, bool telnet) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Hang-up and termination signals become carrier loss; a broken pipe never kills the door.
void InstallLineSignalHandlers();
// A hang-up or termination signal has come.
bool LineSignalRaised();

}  // namespace tessera::platform
