// Which devices a caller of this process can be on, so that no line of the caller's is taken for
// anything else (the sysop's console, standard error's log lines).
#pragma once

#include <sys/types.h>

#include <vector>

namespace tessera::platform {

// The device a character-special descriptor stands for; 0 when it is none (a pipe, a socket, a
// file).
dev_t DeviceOf(int fd);
// The terminal an open descriptor really reaches, past /dev/tty and /dev/console.
dev_t RealDeviceOf(int fd);
// Standard input and output are one terminal: its device, else 0.
dev_t OwnTerminalDevice();

// The devices a caller of this process can be on.
struct CallerLine {
  dev_t controlling_terminal = 0;
  dev_t standard_input = 0;
  dev_t standard_output = 0;
  std::vector<dev_t> serial_ports;  // COMn and /dev/ttyS0-3, which may hold the caller (no /FD)
};
// Every device a caller on a serial port can be on: the COMn paths the sysop set, and the four
// standard ports the door falls back to.
std::vector<dev_t> CallerPortDevices();
CallerLine CallerLineOfThisProcess(bool fossil);
// The door's controlling terminal as the kernel records it, 0 when it has none.
dev_t ControllingTerminalDevice();
// True when device (st_rdev) is one a caller can be on: /dev/tty, the controlling terminal,
// standard input or output, or a caller's serial port.
bool CallerCanBeOn(dev_t device, const CallerLine& line);

// A host's local logon without /FD: standard input and output are one terminal that can only be
// the sysop's. A terminal that is any session's controlling terminal, or a caller's serial port,
// may be the caller's, so it is not.
bool OwnTerminalIsTheSysops();

}  // namespace tessera::platform
