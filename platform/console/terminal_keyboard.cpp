#include "platform/console/terminal_keyboard.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/console/curses_keys.h"
#include "platform/terminal/key_decoder.h"
#include "platform/linux/linux_serial_kit.h"

namespace tessera::platform {

void TerminalKeyboard::Pump() {
  // While another program has the terminal its keys are its own; reading would also make
  // curses take the terminal back.
  if (display_.Suspended()) return;
  display_.Select();
  if (display_.CheckSize()) display_.Resized();
  std::string bytes;
  auto decode_bytes = [&] {
    // curses has already waited its escape delay for the rest of a sequence, so what is here
    // is all there is.
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const DecodedKey decoded = DecodeKeyBytes(rest, true);
      if (!decoded.key.empty()) keys_.push_back(decoded.key);
      rest.remove_prefix(decoded.used);
    }
    bytes.clear();
  };
  for (;;) {
    const int code = wgetch(stdscr);
    if (code == ERR) break;
    if (code == KEY_RESIZE) {
      display_.Resized();
      continue;
    }
    if (code >= KEY_MIN) {
      decode_bytes();
      if (std::string key = DecodeCursesKey(code); !key.empty()) keys_.push_back(std::move(key));
      continue;
    }
    bytes.push_back(static_cast<char>(code));
  }
  decode_bytes();
}

std::string TerminalKeyboard::ReadKey() {
  if (keys_.empty()) Pump();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool TerminalKeyboard::KeyPending() {
  if (keys_.empty()) Pump();
  return !keys_.empty();
}

bool TerminalKeyboard::Gone() {
  if (gone_) return true;
  // A hang-up reaches the door as SIGHUP when this is its controlling terminal, and as a hang-up
  // on the descriptor (a read would give end of file or EIO) otherwise.
  pollfd watch{display_.InputDescriptor(), POLLIN, 0};
  if (LineSignalRaised() || (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0))
    gone_ = true;
  return gone_;
}

bool TerminalKeyboard::WaitForKey(int milliseconds) {
  // Keys may already wait in the queue or inside curses, where poll cannot see them.
  if (KeyPending()) return true;
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return false;
    pollfd watch{display_.InputDescriptor(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) return false;
    if (watch.revents & POLLIN) {
      Pump();
      if (!keys_.empty()) return true;
      // A terminal that has gone away reports input on every poll but gives none.
      if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;  // bytes that make no PC key
    }
    // The console's terminal went away: no key will come, but the wait still lasts its time.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (rest > 0) ::poll(nullptr, 0, static_cast<int>(rest));
    return false;
  }
}

}  // namespace tessera::platform
