// Finding the sysop's terminal, and never taking the caller's line for it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "platform/linux/caller_devices.h"
#include "platform/linux/keyboard.h"

namespace tessera::platform {

struct SysopTerminal {
  std::unique_ptr<Display> display;    // HeadlessDisplay when there is no sysop terminal
  std::unique_ptr<Keyboard> keyboard;  // NoKeyboard when there is none
  std::string problem;  // why a terminal meant for the console is not used: "" when none was refused
};

// The console on a terminal the door was given (in_fd and out_fd taken over, closed when it is
// refused): refused when another node's console holds it, when it is smaller than 80 x 24 (which
// the terminal is told in one line) or when curses does not know `type`. `name` says which
// terminal in `problem`.
SysopTerminal ConsoleOnTerminal(int in_fd, int out_fd, const std::string& type, const std::string& name);
// The terminal type for a console on a device the sysop named: SYSOP_TERM, else TERM, else a
// modern terminal's.
std::string NamedConsoleType();

// local_run: the command line says LOCAL. fossil: the caller is on standard input and output.
// A LOCAL run without /FD uses the door's own terminal. Otherwise the console is the tty named by
// SYSOP_CONSOLE, unless the caller can be on it (see CallerCanBeOn); else it is headless. The
// controlling terminal is never opened implicitly.
SysopTerminal OpenSysopTerminal(bool local_run, bool fossil);

// The door's own terminal (standard input and output), or headless when they are not one tty.
SysopTerminal OpenOwnTerminal();

// Starts program on the sysop's terminal with the display suspended, waits for it to end and
// takes the terminal back. Throws DoorError when the program cannot be started.
void RunInteractive(const std::string& program, Display& display);

}  // namespace tessera::platform
