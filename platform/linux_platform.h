// The real machine: the system clock, the caller's line, the sysop's terminal and local screen.
#pragma once

#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/linux_serial_kit.h"
#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/sysop_terminal.h"
#include "platform/system_log.h"

namespace platform {

// Owns everything a run needs; its destructor releases the port and gives the sysop's terminal
// back, on every way out of main.
class LinuxPlatform {
 public:
  LinuxPlatform(bool local_run, bool fossil, std::string log_identity)
      : fossil_(fossil),
        system_log_(std::move(log_identity)),
        terminal_(OpenSysopTerminal(local_run, fossil)),
        console_(*terminal_.display) {
    InstallLineSignalHandlers();
    current_ = this;
    InstallAll();
  }
  ~LinuxPlatform() {
    HoldLineSignals(false);
    Install({});
    current_ = nullptr;
  }
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  void InstallAll() {
    // A sysop's terminal that hangs up ends a run without a caller through the door's own path
    // (write-back included), not by the signal's default.
    HoldLineSignals(terminal_.display->Attached());
    Install({&clock_, &kit_, &console_, terminal_.keyboard.get(), &LocalLogon, &system_log_});
  }

  // A host's local logon without /FD: the door's own terminal becomes the console, but only when
  // it can only be the sysop's. A host's pseudo-terminal is the caller's even when the drop file
  // says nobody called, so it stays untouched.
  static void LocalLogon() {
    LinuxPlatform* self = current_;
    if (self == nullptr || self->fossil_ || self->terminal_.display->Attached()) return;
    if (!OwnTerminalIsTheSysops()) return;
    SysopTerminal own = OpenOwnTerminal();
    if (!own.display->Attached()) return;
    self->console_.SetDisplay(*own.display);
    std::swap(self->terminal_, own);
    self->InstallAll();
    self->console_.Redraw();
  }

  static inline LinuxPlatform* current_ = nullptr;
  bool fossil_;
  Syslog system_log_;
  SystemClock clock_;
  LinuxSerialKit kit_;
  SysopTerminal terminal_;
  LocalConsole console_;
};

}  // namespace platform
