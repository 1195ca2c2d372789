// The two ways a caller reaches the door on Linux, behind one small seam the serial kit drives.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/serial_kit.h"

namespace tessera::platform {


// An open line. Its descriptors are non-blocking while the line is held; destroying it gives the
// line back with the settings the host left on it, whether or not it is suspended.
class Line {
 public:
  virtual ~Line() = default;
  virtual int ReadDescriptor() const = 0;
  virtual int WriteDescriptor() const = 0;
  // True while the line has modem signals and DCD is off. A line without modem signals says
  // false: its carrier lasts until the far end hangs up, which the reads and writes notice.
  virtual bool ModemCarrierOff() = 0;
  // True when carrier is read from modem signals, which no descriptor wakes a poll for.
  virtual bool WatchesModemSignals() const = 0;
  // Drops what the kernel has received but the kit has not read.
  virtual void DiscardKernelInput() = 0;
  // Drops what the kit has written but the kernel has not sent (held by flow control).
  virtual void DiscardKernelOutput() = 0;
  // Lets go of the line for the idle refresh without giving the host's settings back: a tty
  // device is closed but stays in the door's mode; standard input and output stay as they are.
  virtual void Suspend() = 0;
  // Takes the line up again after Suspend; false, with problem saying why, when it cannot be.
  virtual bool Resume(std::string& problem) = 0;
  // True when Suspend and Resume close and open the line; false when they leave it as it is.
  virtual bool SuspendCloses() const = 0;
};

// The tty device of port 1-n (COMn from the environment, else /dev/ttyS(n-1)); null when it
// cannot be opened.
// Null when the device cannot be opened; problem then says which device and why.
std::unique_ptr<Line> OpenTtyLine(int port, const LineSettings& settings, std::string& problem);

// Standard input and output as the host handed them over; null unless both are open the right
// way round.
std::unique_ptr<Line> OpenStdioLine(const LineSettings& settings);

// A descriptor the host left open for the door; null when it is not open for reading and
// writing, and problem then says why. A tty goes raw as a tty port does; the descriptor is
// never closed.
std::unique_ptr<Line> OpenDescriptorLine(int fd, const LineSettings& settings, std::string& problem);

// Whether fd came with the program from the host: open, and not close-on-exec. Every descriptor
// the door opens itself is close-on-exec, and none that came through exec can be, so this tells
// the host's from the door's own with one call, whenever it is asked.
bool HandedOver(int fd);
// Why fd, not among the host's descriptors, is no connection: closed, or opened by the door.
std::string NotHandedOver(int fd);

bool IsSocket(int fd);

// Waits (at most max_ms, less when the far end goes) until what was written has been taken by the
// far end: a socket's peer, a terminal's wire, a pipe's reader; a pseudo-terminal, which cannot
// tell, is given a short while. A door is often the last holder of its connection: the last close
// of a socket with unread caller input resets it, and many hosts stop reading a pseudo-terminal
// the moment the door exits, either of which throws away whatever the door sent that had not
// arrived yet, the farewell above all.
void LetSentDataLeave(int fd, int max_ms);

// Raw mode as a door needs it, the speed kept unless one is asked for, and HUPCL off so that a
// close never drops the caller.
void MakeRawLine(termios& settings, const LineSettings& line);

// A terminal handed over by the host, put in the door's raw mode: false, with nothing changed,
// when fd is no terminal; saved receives the host's settings.
bool MakeTerminalRaw(int fd, const LineSettings& line, termios& saved);

// The host's settings back on a tty, all but HUPCL: with it the last close drops DTR, and the
// caller is meant to go back to the BBS, not be hung up on.
void RestoreHostSettings(int fd, const termios& saved);

// True when a tty with modem lines has lost DCD, or its device has gone away.
bool DcdOff(int fd);

}  // namespace tessera::platform
