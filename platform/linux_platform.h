// The real machine: the system clock, the caller's line, the sysop's terminal and local screen.
#pragma once

#include "platform/clock.h"
#include "platform/linux_serial_kit.h"
#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/sysop_terminal.h"

namespace platform {

// Owns everything a run needs; its destructor releases the port and gives the sysop's terminal
// back, on every way out of main.
class LinuxPlatform {
 public:
  LinuxPlatform(bool local_run, bool fossil)
      : terminal_(OpenSysopTerminal(local_run, fossil)), console_(*terminal_.display) {
    InstallLineSignalHandlers();
    Install({&clock_, &kit_, &console_, terminal_.keyboard.get()});
  }
  ~LinuxPlatform() { Install({}); }
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  SystemClock clock_;
  LinuxSerialKit kit_;
  SysopTerminal terminal_;
  LocalConsole console_;
};

}  // namespace platform
