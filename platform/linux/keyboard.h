// The sysop's keyboard: one key at a time, as PC key codes.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace tessera::platform {

// A key is "" when none is waiting, one character, or NUL followed by the PC scan code
// (F1-F10 3Bh-44h, Home 47h, Up 48h, PgUp 49h, Left 4Bh, Right 4Dh, End 4Fh, Down 50h,
// PgDn 51h, Ins 52h, Del 53h, Alt-letters by the PC table).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::string ReadKey() = 0;        // never waits
  virtual bool KeyPending() = 0;
  // Sleeps until a key is waiting or the time has passed; true when a key is waiting.
  virtual bool WaitForKey(int milliseconds) = 0;
  // A descriptor to poll for keys, or -1 when there is no keyboard (headless). Asked for as the
  // door is about to sleep on it, so a keyboard may bring the console up to date first.
  virtual int WaitDescriptor() = 0;
  // The sleep on WaitDescriptor() has ended; `ready` says whether it was the descriptor that
  // woke it. A keyboard may take "not ready" as the answer to a look made straight after.
  virtual void WaitEnded(bool ready) { static_cast<void>(ready); }
  // The keyboard's terminal has hung up (or the door was told to end): no key will come again.
  virtual bool Gone() { return false; }
};

// No sysop terminal: no key ever arrives.
class NoKeyboard final : public Keyboard {
 public:
  std::string ReadKey() override { return {}; }
  bool KeyPending() override { return false; }
  // Still a wait: callers pace themselves by it, and returning at once would make every pause
  // of a headless door a busy loop.
  bool WaitForKey(int milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return false;
  }
  int WaitDescriptor() override { return -1; }
};

}  // namespace tessera::platform
