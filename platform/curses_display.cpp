#include "platform/curses_display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr const char* kTooSmall = "The sysop console needs at least 80 x 25";

// The PC's colour order (black, blue, green, cyan, red, magenta, brown, grey) in curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers chosen so that grey on black, the PC's default, is pair 0: curses' own default,
// which cannot be redefined.
short Pair8(int fg, int bg) { return static_cast<short>(bg * 8 + (fg ^ 7)); }
short Pair16(int fg, int bg) { return static_cast<short>(bg * 16 + (fg ^ 7)); }

bool TerminalTooSmall() { return LINES < kScreenRows || COLS < kScreenCols; }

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

void SetLocaleOnce() {
  // Only the character type: the framework's number texts must keep the C locale's decimal point.
  static const bool done = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  (void)done;
}

}  // namespace

std::unique_ptr<CursesDisplay> CursesDisplay::Open(int in_fd, int out_fd) {
  SetLocaleOnce();
  std::FILE* in = ::fdopen(in_fd, "r");
  std::FILE* out = in != nullptr ? ::fdopen(out_fd, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) std::fclose(in); else ::close(in_fd);
    ::close(out_fd);
    return nullptr;
  }
  // A host that starts the door from a service may give it no TERM; sysops' terminals are
  // nearly all xterm-like.
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') type = "xterm";
  ::screen* handle = newterm(type, out, in);
  if (handle == nullptr) {
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  return std::unique_ptr<CursesDisplay>(new CursesDisplay(handle, in, out, in_fd, out_fd));
}

CursesDisplay::CursesDisplay(::screen* handle, std::FILE* in, std::FILE* out, int in_fd, int out_fd)
    : screen_(handle), in_(in), out_(out), in_fd_(in_fd), out_fd_(out_fd) {
  Select();
  const char* codeset = ::nl_langinfo(CODESET);
  utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // Long enough for a function key's bytes to arrive together, short enough that a lone Esc
  // feels immediate.
  set_escdelay(25);
  SetUpColours();
}

CursesDisplay::~CursesDisplay() {
  Select();
  if (!suspended_) endwin();
  delscreen(screen_);
  std::fclose(out_);
  std::fclose(in_);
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
  if (TerminalTooSmall()) {
    // Cells drawn into a smaller window would wrap and garble; say why nothing is shown.
    if (!too_small_shown_) {
      erase();
      mvaddnstr(0, 0, kTooSmall, COLS);
      curs_set(0);
      cursor_shown_ = 0;
      refresh();
      too_small_shown_ = true;
    }
    full_redraw_ = true;
    return;
  }
  too_small_shown_ = false;
  if (full_redraw_) erase();
  for (int i = 0; i < kScreenCells; ++i) {
    if (!full_redraw_ && cells_[i] == drawn_[i]) continue;
    PutCell(i / kScreenCols, i % kScreenCols, cells_[i]);
  }
  drawn_ = cells_;
  full_redraw_ = false;
  const int visible = cursor_visible_ ? 1 : 0;
  if (visible != cursor_shown_) {
    curs_set(visible);
    cursor_shown_ = visible;
  }
  // The text screen's cursor waits in column 81 after a character in column 80.
  const int row = row_ < 1 ? 1 : (row_ > kScreenRows ? kScreenRows : row_);
  const int col = col_ < 1 ? 1 : (col_ > kScreenCols ? kScreenCols : col_);
  move(row - 1, col - 1);
  refresh();
}

void CursesDisplay::Draw(const TextScreen& screen) {
  Select();
  cells_ = screen.Cells();
  row_ = screen.Row();
  col_ = screen.Col();
  cursor_visible_ = screen.CursorVisible();
  have_cells_ = true;
  CheckSize();
  Paint();
}

void CursesDisplay::Beep() {
  if (suspended_) return;
  Select();
  beep();
}

void CursesDisplay::Suspend() {
  if (suspended_) return;
  Select();
  endwin();
  suspended_ = true;
}

void CursesDisplay::Resume() {
  if (!suspended_) return;
  Select();
  suspended_ = false;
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

}  // namespace platform
