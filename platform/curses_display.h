// The sysop's terminal drawn with ncursesw: the 80 x 25 cells in the top-left corner, changed
// cells only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/display.h"
#include "platform/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace platform {

class CursesDisplay final : public Display {
 public:
  // Starts curses on a terminal read through in_fd and written through out_fd (both taken over
  // and closed by the display; they may be the same device opened twice). Gives nullptr, with
  // both descriptors closed, when curses cannot drive the terminal (an unknown TERM, say).
  static std::unique_ptr<CursesDisplay> Open(int in_fd, int out_fd);
  ~CursesDisplay() override;
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  void Draw(const TextScreen& screen) override;
  void Beep() override;
  void Suspend() override;
  void Resume() override;
  bool Attached() override { return true; }

  bool Suspended() const { return suspended_; }
  int InputDescriptor() const { return in_fd_; }
  int OutputDescriptor() const { return out_fd_; }
  // Makes this terminal the one ncurses works on.
  void Select() const;
  // Follows a change of the terminal's size: repaints everything from the cells last drawn.
  void Resized();
  // Asks the terminal for its size and follows a change that no SIGWINCH reported (a console
  // tty is not the door's controlling terminal, so its resizes send the door no signal).
  bool CheckSize();  // true when the size changed

 private:
  CursesDisplay(::screen* handle, std::FILE* in, std::FILE* out, int in_fd, int out_fd);
  void SetUpColours();
  void Paint();
  void PutCell(int row, int col, Cell cell);

  ::screen* screen_;
  std::FILE* in_;
  std::FILE* out_;
  int in_fd_, out_fd_;
  bool utf8_ = false;
  bool colour_ = false;
  bool sixteen_colours_ = false;
  bool suspended_ = false;
  bool full_redraw_ = true;
  bool too_small_shown_ = false;
  bool have_cells_ = false;
  int cursor_shown_ = -1;  // the curs_set state last sent
  std::array<Cell, kScreenCells> cells_{};   // the screen as last given to Draw
  std::array<Cell, kScreenCells> drawn_{};   // what the terminal shows
  int row_ = 1, col_ = 1;
  bool cursor_visible_ = true;
};

}  // namespace platform
