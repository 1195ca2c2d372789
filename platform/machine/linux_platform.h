// The real machine: the system clock, the caller's line, the sysop's terminal and local screen.
#pragma once

#include <malloc.h>

#include <climits>
#include <string>
#include <utility>

#include "platform/linux/clock.h"
#include "platform/linux/console_log.h"
#include "platform/console/console_seat.h"
#include "platform/linux/linux_serial_kit.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"
#include "platform/console/sysop_terminal.h"
#include "platform/linux/system_log.h"

namespace tessera::platform {

// Owns everything a run needs; its destructor releases the port and gives the sysop's terminal
// back, on every way out of main.
class LinuxPlatform {
 public:
  // beside: the configuration or drop file named on the command line, where the error log goes
  // when the working directory is not the sysop's.
  LinuxPlatform(bool local_run, bool fossil, std::string log_identity, std::string beside = {})
      : fossil_(fossil),
        door_(log_identity),
        system_log_(std::move(log_identity), fossil, std::move(beside)),
        console_(headless_),
        seat_(console_, OpenSysopTerminal(local_run, fossil)) {
    InstallLineSignalHandlers();
    if (!seat_.Problem().empty()) LogConsoleProblem(system_log_, seat_.Problem());
  }
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // What the visit is handed: the objects stay the same for the life of the platform, whoever
  // comes to sit at the console.
  Platform Services() {
    return {.clock = &clock_,
            .kit = &kit_,
            .console = &console_,
            .keyboard = &seat_,
            .local_logon = [this] { return LocalLogon(); },
            .system_log = &system_log_,
            .offer_watch = [this](int node, std::function<std::string()> describe) { OfferWatch(node, std::move(describe)); },
            .ask_nodes = [this](int node, const std::string& request) { return seat_.AskNodes(node, request); },
            .answer_nodes = [this](std::function<std::string(const std::string&)> answer) {
              seat_.AnswerNodes(std::move(answer));
            }};
  }

  // The visit is over: memory freed from here on stays with the process, whose exit gives it all
  // back at once, rather than being handed back to the system a run of pages at a time first.
  void Ending() { mallopt(M_TRIM_THRESHOLD, INT_MAX); }

 private:
  void OfferWatch(int node, std::function<std::string()> describe) {
    seat_.OfferWatch(node, std::move(describe), door_, [this](const std::string& problem) {
      // Not on standard error: the console may be drawn on that very terminal.
      LogConsoleProblem(system_log_, "watch socket " + problem, false);
    });
  }

  // A host's local logon without /FD: the door's own terminal becomes the console, but only when
  // it can only be the sysop's. A host's pseudo-terminal is the caller's even when the drop file
  // says nobody called, so it stays untouched.
  bool LocalLogon() {
    if (fossil_) return false;
    if (seat_.Occupied()) return true;
    if (!OwnTerminalIsTheSysops()) return false;
    SysopTerminal own = OpenOwnTerminal();
    if (!own.display->Attached()) {
      if (!own.problem.empty()) LogConsoleProblem(system_log_, own.problem);
      return false;
    }
    seat_.Seat(std::move(own));
    return true;
  }

  bool fossil_;
  std::string door_;  // the door's command name: its watch sockets' run directory
  Syslog system_log_;
  SystemClock clock_;
  LinuxSerialKit kit_;
  HeadlessDisplay headless_;
  LocalConsole console_;
  ConsoleSeat seat_;  // after the console: gives its terminal back, drawn to the last, first
};

}  // namespace tessera::platform
