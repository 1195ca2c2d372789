/*
 * Output calls change the screen's cells at once, then let Present decide whether a draw is due.
 * No timer runs here, so the last changes of a burst stay undrawn until Flush, Redraw or later
 * output. Bells skip that delay and may sound before their text is drawn.
 */
#include "platform/local_console.h"

#include <chrono>

namespace platform {

LocalConsole::LocalConsole(Display& display, MillisecondClock now)
    : ansi_(screen_), display_(&display), now_(std::move(now)) {
  if (!now_)
    now_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

void LocalConsole::Present() {
  const std::int64_t now = now_();
  if (!changed_) {
    changed_ = true;
    changed_since_ = now;
    return;
  }
  // After a first change at 1000 ms, one at 1019 only joins the burst; one at 1020 draws all
  // three.
  if (now - changed_since_ >= kBurstMilliseconds) Flush();
}

void LocalConsole::Flush() {
  if (!changed_) return;
  changed_ = false;
  display_->Draw(screen_);
}

void LocalConsole::Print(std::string_view text) {
  screen_.Print(text);
  Present();
  if (screen_.TakeBell()) display_->Beep();
}

void LocalConsole::NewLine() {
  screen_.NewLine();
  Present();
}

void LocalConsole::Locate(int row, int col) {
  screen_.Locate(row, col);
  Present();
}

void LocalConsole::SetColour(int foreground, int background) {
  screen_.SetColour(foreground, background);
  Present();
}

void LocalConsole::ClearWindow() {
  screen_.ClearWindow();
  Present();
}

void LocalConsole::SetWindow(int top, int bottom) {
  screen_.SetWindow(top, bottom);
  Present();
}

void LocalConsole::ShowCursor(bool visible) {
  screen_.ShowCursor(visible);
  Present();
}

void LocalConsole::Bell() { display_->Beep(); }

void LocalConsole::WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
  screen_.WriteCell(row, col, ch, attribute);
  Present();
}

void LocalConsole::WriteDevice(std::string_view bytes) {
  ansi_.Feed(bytes);
  Present();
  if (screen_.TakeBell()) display_->Beep();
}

void LocalConsole::Redraw() {
  // Cells written directly through Screen() set no mark, so this draws regardless; clearing the
  // mark spares the next Flush a repeat.
  changed_ = false;
  display_->Draw(screen_);
}

}  // namespace platform
