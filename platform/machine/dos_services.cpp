#include "platform/machine/dos_services.h"

#include <algorithm>

#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"
#include "platform/linux/serial_kit.h"

namespace tessera::platform {

void ShowWhatWasWritten(const Platform& os) {
  if (os.kit != nullptr) os.kit->Flush();
  if (os.console != nullptr) os.console->Flush();
}

void Pause(const Platform& os, std::int64_t milliseconds) {
  ShowWhatWasWritten(os);
  os.clock->Sleep(milliseconds);
}

// One sleep, never a polling loop: nothing else runs during the wait on the PC either, and
// keys typed meanwhile stay queued.
void DelaySeconds(const Platform& os, std::int16_t n) {
  if (n > 0) Pause(os, DelayUnitsToMilliseconds(n));
}

void DelaySecondsOrKey(const Platform& os, std::int16_t n) {
  if (n <= 0) return;
  ShowWhatWasWritten(os);
  Keyboard* keyboard = os.keyboard;
  if (keyboard == nullptr) return DelaySeconds(os, n);
  Clock& clock = *os.clock;
  constexpr std::int64_t kDay = 86400LL * 1000;
  // Waited in slices measured on the clock, so a key that arrives mid-wait (or a wait that
  // wakes early) is seen without overrunning the whole delay; midnight wraps the clock.
  constexpr std::int64_t kSlice = 100;
  const std::int64_t total = DelayUnitsToMilliseconds(n);
  const std::int64_t start = clock.MillisecondsOfDay();
  for (;;) {
    std::int64_t elapsed = (clock.MillisecondsOfDay() - start + kDay) % kDay;
    if (elapsed >= total) return;
    if (keyboard->WaitForKey(static_cast<int>(std::min(kSlice, total - elapsed)))) return;
  }
}

void FlushKeyboard(Keyboard& keyboard) {
  while (keyboard.KeyPending() && !keyboard.ReadKey().empty()) {
  }
}

void PackAttribute(std::int16_t foreground, std::int16_t background, std::int16_t& attribute) {
  attribute = static_cast<std::int16_t>(((foreground & 16) * 8 + (background & 15) * 16 + (foreground & 15)) & 0xFF);
}

void UnpackAttribute(std::int16_t attribute, std::int16_t& foreground, std::int16_t& background) {
  foreground = static_cast<std::int16_t>((attribute & 15) + ((attribute & 0x80) ? 16 : 0));
  background = static_cast<std::int16_t>((attribute >> 4) & 7);
}

void EraseBehindCursor(LocalConsole& console, std::int16_t& row, std::int16_t& col) {
  TextScreen& screen = console.Screen();
  int r = screen.Row(), c = screen.Col();
  int target_row = r, target_col = c;
  if (c > 1) {
    target_col = c - 1;
  } else if (r > 1) {
    target_row = r - 1;
    target_col = kScreenCols;
  }
  // The teletype writes the space in the cell's own colour and steps one cell on: back where the
  // cursor was, or one to the right of the top-left cell.
  auto attribute = static_cast<std::uint8_t>(screen.CellAt(target_row, target_col) >> 8);
  screen.WriteCell(target_row, target_col, ' ', attribute);
  if (target_col < kScreenCols)
    screen.Locate(target_row, target_col + 1);
  else
    screen.Locate(target_row + 1, 1);
  console.Redraw();
  row = static_cast<std::int16_t>(target_row);
  col = static_cast<std::int16_t>(target_col);
}

// Page 0 is the only page this console has.
void SaveTextScreen(LocalConsole& console, std::vector<std::uint16_t>& buffer, std::int16_t, std::int16_t) {
  buffer = console.Screen().Cells();
}

void BannerText(LocalConsole& console, const std::string& text, const std::string& fill, std::int16_t row,
                std::int16_t col, std::int16_t attribute) {
  if (text.empty()) return;
  auto fill_char = static_cast<std::uint8_t>(fill.empty() ? 219 : static_cast<unsigned char>(fill[0]));
  auto attr = static_cast<std::uint8_t>(attribute);
  TextScreen& screen = console.Screen();
  for (int r = 0; r < 8; ++r) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint8_t bits = FontPattern(static_cast<std::uint8_t>(text[i]))[r];
      for (int bit = 0; bit < 8; ++bit)
        if (bits & (0x80 >> bit))
          screen.WriteCell(row + r, col + 8 * static_cast<int>(i) + bit, fill_char, attr);
    }
  }
  // Drawn once at the end rather than after each of the hundreds of cells.
  console.Redraw();
}

}  // namespace tessera::platform
