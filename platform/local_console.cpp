#include "platform/local_console.h"

namespace platform {

LocalConsole::LocalConsole(Display& display) : ansi_(screen_), display_(&display) {}

void LocalConsole::Present() { display_->Draw(screen_); }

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

void LocalConsole::Redraw() { Present(); }

}  // namespace platform
