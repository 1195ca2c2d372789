// The local text screen, held as cells exactly as PC text memory holds them: 80 x 25, or as many
// rows as a taller caller's text window needs above the two status rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;
// The door's text window on a screen of 24 rows: the rows below it hold the sysop's status line.
inline constexpr int kTextRows = 23;
// The tallest text window followed; a taller caller's lower rows stay below it, unused.
inline constexpr int kMaxTextRows = 200;
inline constexpr int kMaxScreenRows = kMaxTextRows + 2;

// One cell: character code in the low byte, attribute in the high byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
using Cell = std::uint16_t;
inline constexpr Cell MakeCell(std::uint8_t ch, std::uint8_t attr) { return static_cast<Cell>(ch | (attr << 8)); }

class TextScreen {
 public:
  TextScreen();

  // The console's own text output: prints at the cursor in the current attribute, wrapping after
  // column 80 (when the next character comes) and scrolling inside the text window. CR, LF, BS and BEL act as on a PC console.
  void Print(std::string_view text);
  void NewLine();  // to column 1 of the next row, scrolling the window at its bottom
  void Locate(int row, int col);  // 1-based; clamped to the screen
  void SetColour(int foreground, int background);  // foreground 0-31 (16-31 blink)
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  void ClearWindow();  // the text window in the current attribute; cursor to its top-left
  void SetWindow(int top, int bottom);
  void ShowCursor(bool visible) { cursor_visible_ = visible; }
  void ScrollWindowUp();
  void WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute);
  // WriteCell for each glyph along the row from col on: what falls off the screen is dropped,
  // nothing wraps or scrolls.
  void WriteCells(int row, int col, std::string_view glyphs, std::uint8_t attribute);
  // A screen of `rows` rows (kScreenRows to kMaxScreenRows): rows 1 to `kept` keep their cells,
  // every other row is blank; a window that was the whole screen stays so, one that ended two rows
  // above the bottom (the text window) still does, and the cursor stays on the screen.
  void Resize(int rows, int kept);
  int Rows() const { return rows_; }
  void PutChar(std::uint8_t ch);  // one printable character at the cursor, then advance/wrap/scroll
  // PutChar for each, a row at a time.
  void PutRun(std::string_view glyphs) {
    // Inside the row, on a screen that keeps no cells, a run only moves the cursor: art is
    // short runs between colour sequences.
    if (!cells_kept_ && !wrap_pending_ && glyphs.size() < static_cast<std::size_t>(kScreenCols - col_ + 1)) {
      col_ += static_cast<int>(glyphs.size());
      return;
    }
    PutRows(glyphs);
  }
  // A screen that only follows the cursor, the colours and the window: no cell is written but by a
  // clear. Counts the scrolls and clears of the whole screen either way.
  void KeepCells(bool keep) { cells_kept_ = keep; }
  bool CellsKept() const { return cells_kept_; }
  std::uint64_t WholeScreenScrolls() const { return whole_scrolls_; }
  std::uint64_t WholeScreenClears() const { return whole_clears_; }

  Cell CellAt(int row, int col) const { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  const std::vector<Cell>& Cells() const { return cells_; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool CursorVisible() const { return cursor_visible_; }
  std::uint8_t Attribute() const { return attribute_; }
  int WindowTop() const { return window_top_; }
  int WindowBottom() const { return window_bottom_; }
  bool WholeWindow() const { return window_top_ == 1 && window_bottom_ == rows_; }
  bool TakeBell();  // true once after a BEL was printed
  // The two status rows hold the key legend rather than the caller's details.
  void SetLegendShown(bool shown) { legend_shown_ = shown; }
  bool LegendShown() const { return legend_shown_; }

  // Every row's text, CP437 as UTF-8, trailing blanks cut, each row ended by "\n".
  std::string DumpText() const;
  // Every row's attributes as two hex digits per cell, each row ended by "\n".
  std::string DumpAttributes() const;

 private:
  std::vector<Cell> cells_;
  int rows_ = kScreenRows;
  int row_ = 1, col_ = 1;
  bool cursor_visible_ = true;
  bool bell_ = false;
  bool legend_shown_ = false;
  bool wrap_pending_ = false;  // the last column was written; the next character wraps first
  bool cells_kept_ = true;
  std::uint64_t whole_scrolls_ = 0, whole_clears_ = 0;
  void PutRows(std::string_view glyphs);
  std::uint8_t attribute_ = 0x07;
  int window_top_ = 1, window_bottom_ = kScreenRows;
};

// The one row a terminal too short for both status rows has for them. With the caller's details
// up: the first status row (node, caller, program), with the time left and the clock of the
// second where the first has time used and time of call, and the second's help hint where the
// first is blank there. With the key legend up: the legend's function-key row.
std::array<Cell, kScreenCols> FoldedStatusRow(const TextScreen& screen);

}  // namespace tessera::platform
