// The sysop's keys, read from the terminal that a CursesDisplay draws on.
#pragma once

#include <deque>
#include <string>

#include "platform/console/curses_display.h"
#include "platform/linux/keyboard.h"

namespace tessera::platform {

class TerminalKeyboard final : public Keyboard {
 public:
  // display must outlive the keyboard.
  explicit TerminalKeyboard(CursesDisplay& display) : display_(display) {}

  std::string ReadKey() override;
  bool KeyPending() override;
  bool WaitForKey(int milliseconds) override;
  int WaitDescriptor() override { return display_.InputDescriptor(); }
  bool Gone() override;
  // Keys already taken from the terminal and not yet read: its descriptor no longer shows them.
  bool Queued() const { return !keys_.empty(); }

 private:
  // Takes everything the terminal has sent so far, decoded, into the queue; never waits.
  void Pump();

  CursesDisplay& display_;
  std::deque<std::string> keys_;
  bool gone_ = false;
};

}  // namespace tessera::platform
