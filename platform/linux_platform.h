// The real machine: the system clock, the caller's line, the sysop's terminal and local screen.
#pragma once

#include <utility>

#include "platform/clock.h"
#include "platform/console_log.h"
#include "platform/console_seat.h"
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
      : console_(headless_), seat_(console_, OpenSysopTerminal(local_run, fossil)) {
    if (!seat_.Problem().empty()) LogConsoleProblem(seat_.Problem());
    InstallLineSignalHandlers();
    current_ = this;
    InstallAll();
  }
  ~LinuxPlatform() {
    Install({});
    current_ = nullptr;
  }
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  void InstallAll() { Install({&clock_, &kit_, &console_, &seat_, &LocalLogon, &OfferWatch}); }

  // A host's local logon hands the door the sysop's own terminal on standard input and output.
  static void LocalLogon() {
    LinuxPlatform* self = current_;
    if (self == nullptr || self->seat_.Occupied()) return;
    SysopTerminal own = OpenSysopTerminal(true, false);
    if (!own.display->Attached()) {
      if (!own.problem.empty()) LogConsoleProblem(own.problem);
      return;
    }
    self->seat_.Seat(std::move(own));
  }

  static void OfferWatch(int node, std::string (*describe)()) {
    LinuxPlatform* self = current_;
    if (self == nullptr) return;
    if (const std::string problem = self->seat_.OfferWatch(node, describe); !problem.empty())
      LogConsoleProblem("watch socket " + problem);
  }

  static inline LinuxPlatform* current_ = nullptr;
  SystemClock clock_;
  LinuxSerialKit kit_;
  HeadlessDisplay headless_;
  LocalConsole console_;
  ConsoleSeat seat_;  // after the console: gives its terminal back, drawn to the last, first
};

}  // namespace platform
