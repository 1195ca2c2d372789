#include "platform/console/curses_display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/cp437.h"

namespace tessera::platform {
namespace {

constexpr const char* kTooSmall = "The sysop console needs at least 80 x 24";
// Room for several full repaints: curses must never find its pipe full.
constexpr int kPipeSize = 1 << 20;

// The PC's colour order (black, blue, green, cyan, red, magenta, brown, grey) in curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers chosen so that grey on black, the PC's default, is pair 0: curses' own default,
// which cannot be redefined.
short Pair8(int fg, int bg) { return static_cast<short>(bg * 8 + (fg ^ 7)); }
short Pair16(int fg, int bg) { return static_cast<short>(bg * 16 + (fg ^ 7)); }
bool TerminalTooSmall() { return LINES < kMinimumConsoleRows || COLS < kScreenCols; }

// Line drawing for a terminal whose locale is not UTF-8: double lines become single ones.
chtype AcsLookAlike(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: return ACS_BOARD;
    case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xE3: return ACS_PI;
    case 0x9C: return ACS_STERLING;
    default: break;
  }
  const char ascii = Cp437ToAscii(ch);
  const auto c = static_cast<unsigned char>(ascii);
  return (c < 0x20 || c >= 0x7F) ? chtype{' '} : chtype{c};
}

}  // namespace

std::unique_ptr<CursesDisplay> CursesDisplay::Open(int in_fd, int out_fd, const std::string& type,
                                                   ConsoleCharset charset, std::string& problem) {
  // curses writes into a pipe that the display empties into the terminal without ever waiting,
  // so a terminal that stops reading holds back the console and never the caller.
  int pipe_fds[2] = {-1, -1};
  std::FILE* in = ::fdopen(in_fd, "r");
  std::FILE* out = nullptr;
  if (in != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) == 0) {
    ::fcntl(pipe_fds[1], F_SETPIPE_SZ, kPipeSize);
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    out = ::fdopen(pipe_fds[1], "w");
  }
  ::screen* handle = nullptr;
  if (out != nullptr) {
    handle = newterm(type.c_str(), out, in);
    if (handle == nullptr) problem = "unknown terminal type \"" + type + "\"";
  } else {
    problem = std::string("cannot start: ") + std::strerror(errno);
  }
  if (handle == nullptr) {
    if (out != nullptr) std::fclose(out); else if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    if (in != nullptr) std::fclose(in); else ::close(in_fd);
    if (out_fd != in_fd) ::close(out_fd);
    return nullptr;
  }
  return std::unique_ptr<CursesDisplay>(new CursesDisplay(handle, in, out, in_fd, out_fd, pipe_fds[0], charset));
}

CursesDisplay::CursesDisplay(::screen* handle, std::FILE* in, std::FILE* out, int in_fd, int out_fd, int pipe_read,
                             ConsoleCharset charset)
    : screen_(handle), in_(in), out_(out), in_fd_(in_fd), out_fd_(out_fd), pipe_read_(pipe_read) {
  Select();
  const char* codeset = ::nl_langinfo(CODESET);
  utf8_ = charset == ConsoleCharset::kUnicode && codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  have_modes_ = ::tcgetattr(in_fd_, &found_) == 0;
  out_flags_ = ::fcntl(out_fd_, F_GETFL);
  // curses sees only its pipe, so the terminal's modes are set here, as raw, noecho and nonl
  // would set them.
  EnterProgramMode();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // An update is never cut short by keys waiting: it would stay half drawn until the next one.
  typeahead(-1);
  // Long enough for a function key's bytes to arrive together, short enough that a lone Esc
  // feels immediate.
  set_escdelay(25);
  SetUpColours();
  CheckSize();
  TakeCursesOutput();
  SendPending();
}

CursesDisplay::~CursesDisplay() {
  Select();
  if (!suspended_) {
    endwin();
    TakeCursesOutput();
    LeaveLastWords();
    SendPendingBriefly();
    LeaveProgramMode();
  }
  delscreen(screen_);
  std::fclose(out_);
  ::close(pipe_read_);
  std::fclose(in_);
  if (out_fd_ != in_fd_) ::close(out_fd_);
}

void CursesDisplay::EnterProgramMode() {
  if (out_flags_ >= 0) ::fcntl(out_fd_, F_SETFL, out_flags_ | O_NONBLOCK);
  if (!have_modes_) return;
  termios mode = found_;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::tcsetattr(in_fd_, TCSADRAIN, &mode);
}

// The terminal as the door found it: its modes, and blocking output for whoever has it next.
void CursesDisplay::LeaveProgramMode() {
  if (have_modes_) ::tcsetattr(in_fd_, TCSADRAIN, &found_);
  if (out_flags_ >= 0) ::fcntl(out_fd_, F_SETFL, out_flags_);
}

void CursesDisplay::TakeCursesOutput() {
  std::fflush(out_);
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(pipe_read_, chunk, sizeof chunk);
    if (n > 0) {
      pending_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

bool CursesDisplay::SendPending() {
  std::size_t sent = 0;
  while (sent < pending_.size()) {
    const ssize_t n = ::write(out_fd_, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      sent = pending_.size();  // the terminal is gone: nothing will ever reach it
    }
  }
  pending_.erase(0, sent);
  return pending_.empty();
}

void CursesDisplay::Drain() {
  if (!SendPending() || !held_back_) return;
  held_back_ = false;
  Paint();
}

// What the console showed stays on the terminal after the door ends: curses has left the
// alternate screen by now, so the final screen's text is written once more below the shell's
// last lines.
void CursesDisplay::LeaveLastWords() {
  if (have_cells_) {
    std::string text;
    for (int row = 1; row <= last_.Rows(); ++row) {
      std::string line;
      for (int col = 1; col <= kScreenCols; ++col) {
        const auto ch = static_cast<std::uint8_t>(last_.CellAt(row, col) & 0xFF);
        if (utf8_) {
          // The glyphs of the control bytes (the legend's arrows among them) are characters
          // like any other; only the byte 00h is blank, and it maps to a space.
          line += Cp437ToUtf8(ch);
        } else {
          const char c = Cp437ToAscii(ch);
          line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
      }
      line.erase(line.find_last_not_of(' ') + 1);
      // Runs of empty rows shrink to one, so that the last words fit on the terminal's screen
      // with the shell's prompt below them.
      if (line.empty() && (text.empty() || text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") == 0))
        continue;
      text += line + "\r\n";
    }
    pending_ += text;
  }
}

// A terminal that does not read is waited for a little while, and then loses the rest.
void CursesDisplay::SendPendingBriefly() {
  for (int tries = 0; tries < 20 && !SendPending(); ++tries) {
    pollfd room{out_fd_, POLLOUT, 0};
    if (::poll(&room, 1, 10) < 0 && errno != EINTR) break;
  }
}

void CursesDisplay::Select() const { set_term(screen_); }

void CursesDisplay::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    sixteen_colours_ = true;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        const short pair = Pair16(fg, bg);
        if (pair == 0) continue;
        const short colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(pair, colour, kCursesColour[bg]);
      }
  } else if (COLOR_PAIRS >= 64) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        const short pair = Pair8(fg, bg);
        if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
  } else {
    return;
  }
  colour_ = true;
}

void CursesDisplay::PutCell(int row, int col, Cell cell) {
  const auto ch = static_cast<std::uint8_t>(cell & 0xFF);
  const auto attribute = static_cast<std::uint8_t>(cell >> 8);
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colour_) {
    if (sixteen_colours_) {
      pair = Pair16(fg, bg);
    } else {
      pair = Pair8(fg & 7, bg);
      if (fg & 8) attrs |= A_BOLD;
    }
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  if (attribute & 0x80) attrs |= A_BLINK;

  if (utf8_) {
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
    if (glyph[0] < 0x20 || glyph[0] == 0x7F) glyph[0] = L' ';
    cchar_t wide{};
    setcchar(&wide, glyph, attrs, pair, nullptr);
    mvadd_wch(row, col, &wide);
  } else {
    mvaddch(row, col, AcsLookAlike(ch) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}


void CursesDisplay::Paint() {
  if (suspended_ || !have_cells_) return;
  // The terminal has not taken the last update: this one waits and is drawn, whole, once it has.
  if (!SendPending()) {
    held_back_ = true;
    return;
  }
  if (TerminalTooSmall()) {
    // Cells drawn into a smaller window would wrap and garble; say why nothing is shown.
    if (!too_small_shown_) {
      erase();
      mvaddnstr(0, 0, kTooSmall, COLS);
      curs_set(0);
      cursor_shown_ = 0;
      refresh();
      too_small_shown_ = true;
      TakeCursesOutput();
      SendPending();
    }
    full_redraw_ = true;
    return;
  }
  too_small_shown_ = false;
  // The text window as far as the terminal holds it, above the status rows: all of it when it
  // fits, else the rows around the cursor, which are the window's bottom rows once text scrolls
  // there. The two status rows are folded into one on a terminal of fewer than the PC's 25 lines,
  // and on a taller one where that one row is all that keeps the whole window from fitting.
  const int rows = last_.Rows(), text_rows = rows - 2;
  const bool folded = LINES < kScreenRows || (LINES == rows - 1 && LINES > kScreenRows);
  const int shown = std::min(text_rows, LINES - (folded ? 1 : 2));
  const int cursor_row = last_.Row();
  if (cursor_row <= text_rows) {
    if (cursor_row < view_top_) view_top_ = cursor_row;
    if (cursor_row > view_top_ + shown - 1) view_top_ = cursor_row - shown + 1;
  }
  view_top_ = std::clamp(view_top_, 1, text_rows - shown + 1);
  const int frame_rows = shown + (folded ? 1 : 2);
  if (folded != folded_ || frame_rows * kScreenCols != static_cast<int>(drawn_.size())) full_redraw_ = true;
  folded_ = folded;
  std::vector<Cell> frame(last_.Cells().begin() + (view_top_ - 1) * kScreenCols,
                          last_.Cells().begin() + (view_top_ - 1 + shown) * kScreenCols);
  if (folded) {
    const auto status = FoldedStatusRow(last_);
    frame.insert(frame.end(), status.begin(), status.end());
  } else {
    frame.insert(frame.end(), last_.Cells().end() - 2 * kScreenCols, last_.Cells().end());
  }
  if (full_redraw_) erase();
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (!full_redraw_ && frame[i] == drawn_[i]) continue;
    PutCell(static_cast<int>(i) / kScreenCols, static_cast<int>(i) % kScreenCols, frame[i]);
  }
  if (full_redraw_ && !folded && LINES > frame_rows && !footer_.empty())
    mvaddnstr(frame_rows, 0, footer_.c_str(), std::min(COLS, kScreenCols));
  drawn_ = std::move(frame);
  full_redraw_ = false;
  const int visible = cursor_visible_ ? 1 : 0;
  if (visible != cursor_shown_) {
    curs_set(visible);
    cursor_shown_ = visible;
  }
  // The text screen's cursor waits in column 81 after a character in column 80; on the status
  // rows it is drawn where they are.
  int row = cursor_row - view_top_ + 1;
  if (cursor_row > text_rows) row = folded ? frame_rows : frame_rows - (rows - cursor_row);
  row = std::clamp(row, 1, frame_rows);
  const int col = std::clamp(last_.Col(), 1, kScreenCols);
  move(row - 1, col - 1);
  refresh();
  TakeCursesOutput();
  SendPending();
}

void CursesDisplay::Draw(const TextScreen& screen) {
  Select();
  last_ = screen;
  cursor_visible_ = screen.CursorVisible();
  have_cells_ = true;
  CheckSize();
  Paint();
}

void CursesDisplay::Beep() {
  if (suspended_) return;
  Select();
  beep();
  TakeCursesOutput();
  SendPending();
}

void CursesDisplay::Suspend() {
  if (suspended_) return;
  Select();
  endwin();
  TakeCursesOutput();
  // The program that gets the terminal now must see all of it, so this once the display waits.
  for (int tries = 0; tries < 100 && !SendPending(); ++tries) {
    pollfd room{out_fd_, POLLOUT, 0};
    ::poll(&room, 1, 10);
  }
  pending_.clear();
  LeaveProgramMode();
  suspended_ = true;
}

void CursesDisplay::Resume() {
  if (!suspended_) return;
  Select();
  suspended_ = false;
  EnterProgramMode();
  reset_prog_mode();
  // Whatever the other program left on the terminal is unknown to curses: repaint it all.
  clearok(curscr, TRUE);
  full_redraw_ = true;
  too_small_shown_ = false;
  cursor_shown_ = -1;
  CheckSize();
}

void CursesDisplay::Resized() {
  Select();
  full_redraw_ = true;
  too_small_shown_ = false;
  clearok(curscr, TRUE);
  Paint();
}

bool CursesDisplay::CheckSize() {
  if (suspended_) return false;
  winsize size{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  if (size.ws_row == LINES && size.ws_col == COLS) return false;
  resizeterm(size.ws_row, size.ws_col);
  full_redraw_ = true;
  too_small_shown_ = false;
  return true;
}

}  // namespace tessera::platform
