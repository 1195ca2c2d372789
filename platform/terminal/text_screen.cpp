#include "platform/terminal/text_screen.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal/cp437.h"

namespace tessera::platform {
namespace {
constexpr std::uint8_t kBlank = 32;
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }
}  // namespace

TextScreen::TextScreen() : cells_(kScreenCells, MakeCell(kBlank, 0x07)) {}

void TextScreen::Resize(int rows, int kept) {
  rows = Clamp(rows, kScreenRows, kMaxScreenRows);
  kept = Clamp(kept, 0, std::min(rows, rows_));
  if (rows == rows_) {
    std::fill(cells_.begin() + kept * kScreenCols, cells_.end(), MakeCell(kBlank, 0x07));
    return;
  }
  const bool whole = WholeWindow(), text = window_top_ == 1 && window_bottom_ == rows_ - 2;
  cells_.resize(static_cast<std::size_t>(rows) * kScreenCols);
  std::fill(cells_.begin() + kept * kScreenCols, cells_.end(), MakeCell(kBlank, 0x07));
  rows_ = rows;
  if (whole || window_bottom_ > rows_) window_top_ = std::min(window_top_, rows_), window_bottom_ = rows_;
  if (text) window_bottom_ = rows_ - 2;
  row_ = std::min(row_, rows_);
}

void TextScreen::Print(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case '\r':
        col_ = 1;
        wrap_pending_ = false;
        break;
      case '\n': {
        // A line feed keeps the column, as the BIOS teletype does; CR LF is the usual pair.
        int col = col_;
        NewLine();
        col_ = col;
        break;
      }
      case '\b':
        col_ = std::max(1, col_ - 1);
        wrap_pending_ = false;
        break;
      case '\a': bell_ = true; break;
      default: PutChar(byte);
    }
  }
}

void TextScreen::NewLine() {
  wrap_pending_ = false;
  col_ = 1;
  if (row_ == window_bottom_)
    ScrollWindowUp();
  else if (row_ < rows_)
    ++row_;
  // Below the window on the last row (the status rows) there is nothing to scroll: stay.
}

// The wrap after column 80 waits for the next character, as callers' terminals do: a row
// written to its last column at the bottom of the window does not scroll it, and an 80-column
// line ended by CR LF does not leave an empty line behind.
void TextScreen::PutChar(std::uint8_t ch) {
  if (wrap_pending_) NewLine();
  if (cells_kept_) cells_[(row_ - 1) * kScreenCols + (col_ - 1)] = MakeCell(ch, attribute_);
  if (col_ < kScreenCols)
    ++col_;
  else
    wrap_pending_ = true;
}

void TextScreen::PutRows(std::string_view glyphs) {
  while (!glyphs.empty()) {
    if (wrap_pending_) NewLine();
    const std::size_t room = static_cast<std::size_t>(kScreenCols - col_ + 1);
    const std::size_t n = std::min(room, glyphs.size());
    if (cells_kept_) {
      Cell* cell = &cells_[(row_ - 1) * kScreenCols + (col_ - 1)];
      for (std::size_t i = 0; i < n; ++i) cell[i] = MakeCell(static_cast<std::uint8_t>(glyphs[i]), attribute_);
    }
    glyphs.remove_prefix(n);
    if (n == room) {
      col_ = kScreenCols;
      wrap_pending_ = true;
    } else {
      col_ += static_cast<int>(n);
    }
  }
}

void TextScreen::Locate(int row, int col) {
  wrap_pending_ = false;
  row_ = Clamp(row, 1, rows_);
  col_ = Clamp(col, 1, kScreenCols);
}

void TextScreen::SetColour(int foreground, int background) {
  int blink = (foreground & 16) ? 0x80 : 0;
  attribute_ = static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

void TextScreen::ClearWindow() {
  std::fill(cells_.begin() + (window_top_ - 1) * kScreenCols, cells_.begin() + window_bottom_ * kScreenCols,
            MakeCell(kBlank, attribute_));
  if (WholeWindow()) ++whole_clears_;
  row_ = window_top_;
  col_ = 1;
  wrap_pending_ = false;
}

// The cursor stays where it is: the framework widens the window around an ANSI screen and
// narrows it afterwards, and positions the cursor itself.
void TextScreen::SetWindow(int top, int bottom) {
  top = Clamp(top, 1, rows_);
  bottom = Clamp(bottom, 1, rows_);
  if (top > bottom) return;
  window_top_ = top;
  window_bottom_ = bottom;
}

void TextScreen::ScrollWindowUp() {
  if (WholeWindow()) ++whole_scrolls_;
  if (!cells_kept_) return;
  auto first = cells_.begin() + (window_top_ - 1) * kScreenCols;
  auto end = cells_.begin() + window_bottom_ * kScreenCols;
  std::copy(first + kScreenCols, end, first);
  std::fill(end - kScreenCols, end, MakeCell(kBlank, attribute_));
}

void TextScreen::WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
  if (!cells_kept_ || row < 1 || row > rows_ || col < 1 || col > kScreenCols) return;
  cells_[(row - 1) * kScreenCols + (col - 1)] = MakeCell(ch, attribute);
}

void TextScreen::WriteCells(int row, int col, std::string_view glyphs, std::uint8_t attribute) {
  if (!cells_kept_ || row < 1 || row > rows_ || col > kScreenCols) return;
  if (col < 1) {
    const std::size_t before = static_cast<std::size_t>(1 - col);
    if (glyphs.size() <= before) return;
    glyphs.remove_prefix(before);
    col = 1;
  }
  const std::size_t n = std::min(glyphs.size(), static_cast<std::size_t>(kScreenCols - col + 1));
  Cell* cell = &cells_[(row - 1) * kScreenCols + (col - 1)];
  for (std::size_t i = 0; i < n; ++i) cell[i] = MakeCell(static_cast<std::uint8_t>(glyphs[i]), attribute);
}

bool TextScreen::TakeBell() {
  bool bell = bell_;
  bell_ = false;
  return bell;
}

std::string TextScreen::DumpText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    int last = kScreenCols;
    // 00h shows as a blank too, so a row of zero cells dumps empty.
    while (last > 0 && ((CellAt(row, last) & 0xFF) == kBlank || (CellAt(row, last) & 0xFF) == 0)) --last;
    for (int col = 1; col <= last; ++col) out += Cp437ToUtf8(static_cast<std::uint8_t>(CellAt(row, col) & 0xFF));
    out += '\n';
  }
  return out;
}

std::string TextScreen::DumpAttributes() const {
  std::string out;
  char hex[3];
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      std::snprintf(hex, sizeof hex, "%02X", CellAt(row, col) >> 8);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::array<Cell, kScreenCols> FoldedStatusRow(const TextScreen& screen) {
  std::array<Cell, kScreenCols> row{};
  const auto at = [&](int screen_row, int col) { return screen.CellAt(screen_row, col); };
  const int first = screen.Rows() - 1, second = screen.Rows();
  const auto blank = [&](int col) { const Cell c = at(first, col) & 0xFF; return c == kBlank || c == 0; };
  if (screen.LegendShown()) {
    for (int col = 1; col <= kScreenCols; ++col) row[col - 1] = at(second, col);
    return row;
  }
  for (int col = 1; col <= kScreenCols; ++col) row[col - 1] = at(first, col);
  // Minutes left (columns 70-73) and the clock (75-80); column 74 keeps the first row's flag.
  for (int col = 70; col <= kScreenCols; ++col)
    if (col != 74) row[col - 1] = at(second, col);
  constexpr int kHelpFirst = 60, kHelpLast = 68;  // "HOME=Help"
  bool room = true;
  for (int col = kHelpFirst - 1; col <= kHelpLast + 1; ++col) room = room && blank(col);
  if (room)
    for (int col = kHelpFirst; col <= kHelpLast; ++col) row[col - 1] = at(second, col);
  return row;
}

}  // namespace tessera::platform
