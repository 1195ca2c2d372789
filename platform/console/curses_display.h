// The sysop's terminal drawn with ncursesw: the local screen's cells in the top-left corner (its
// text rows and one folded status row on a terminal one row short, the rows around the cursor
// above the status rows on a terminal shorter still), changed cells only.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "platform/terminal/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace tessera::platform {

inline constexpr int kMinimumConsoleRows = 24;

// The character set a console terminal is drawn in.
enum class ConsoleCharset { kUnicode, kAscii };

class CursesDisplay final : public Display {
 public:
  // Starts curses on a terminal read through in_fd and written through out_fd (both taken over
  // and closed by the display; they may be the same device opened twice), as terminal type
  // `type`. Gives nullptr, with both descriptors closed and `problem` saying why, when curses
  // cannot drive the terminal (an unknown type, say).
  static std::unique_ptr<CursesDisplay> Open(int in_fd, int out_fd, const std::string& type, ConsoleCharset charset,
                                             std::string& problem);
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
  // Output the terminal has not taken yet: wait for it to become writable, then call Drain.
  bool OutputPending() const { return !pending_.empty(); }
  // Sends what the terminal will take now; once all is out, draws what was held back meanwhile.
  void Drain();
  // A line under the frame, on a terminal with a row to spare for it.
  void SetFooter(std::string text) { footer_ = std::move(text); full_redraw_ = true; }

 private:
  CursesDisplay(::screen* handle, std::FILE* in, std::FILE* out, int in_fd, int out_fd, int pipe_read,
                ConsoleCharset charset);
  void SetUpColours();
  void Paint();
  void PutCell(int row, int col, Cell cell);
  void EnterProgramMode();
  void LeaveProgramMode();
  bool SendPending();   // true when nothing is left to send
  void TakeCursesOutput();
  void LeaveLastWords();
  void SendPendingBriefly();

  ::screen* screen_;
  std::FILE* in_;
  std::FILE* out_;      // curses writes into a pipe; the display alone writes to the terminal
  int in_fd_, out_fd_;
  int pipe_read_;
  int out_flags_ = -1;  // the terminal's file status flags as found
  termios found_{};     // the terminal's modes as found, given back on every way out
  bool have_modes_ = false;
  std::string pending_;  // curses output the terminal has not taken yet
  bool held_back_ = false;  // a Draw came while output was pending
  bool utf8_ = false;
  bool colour_ = false;
  bool sixteen_colours_ = false;
  bool suspended_ = false;
  bool full_redraw_ = true;
  bool too_small_shown_ = false;
  bool have_cells_ = false;
  bool folded_ = false;  // both status rows drawn in one
  int cursor_shown_ = -1;  // the curs_set state last sent
  TextScreen last_;                           // the screen as last given to Draw
  std::vector<Cell> drawn_;    // what the terminal shows, row by row
  int view_top_ = 1;           // the first text row shown, on a terminal shorter than the screen
  bool cursor_visible_ = true;
  std::string footer_;
};

}  // namespace tessera::platform
