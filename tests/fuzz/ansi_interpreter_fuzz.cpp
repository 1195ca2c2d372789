// Feeds arbitrary bytes to the ANSI console driver under an arbitrary text window and aborts
// when the cursor leaves the screen or the driver moves the window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/ansi_interpreter.h"
#include "platform/terminal/text_screen.h"

// The tests reach the framework's internals.
using namespace tessera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  platform::TextScreen screen;
  platform::AnsiInterpreter ansi(screen);
  const int top = 1 + data[0] % platform::kScreenRows;
  const int bottom = top + data[1] % (platform::kScreenRows - top + 1);
  const std::size_t chunk = 1 + data[2] % 64;  // screen files arrive in pieces that cut sequences
  screen.SetWindow(top, bottom);
  screen.Locate(1 + data[1] % platform::kScreenRows, 1 + data[0] % platform::kScreenCols);
  const auto* bytes = reinterpret_cast<const char*>(data + 3);
  std::size_t left = size - 3;
  while (left > 0) {
    std::size_t n = left < chunk ? left : chunk;
    ansi.Feed(std::string_view(bytes, n));
    bytes += n;
    left -= n;
    if (screen.Row() < 1 || screen.Row() > platform::kScreenRows) std::abort();
    if (screen.Col() < 1 || screen.Col() > platform::kScreenCols) std::abort();
    if (screen.WindowTop() != top || screen.WindowBottom() != bottom) std::abort();
  }
  return 0;
}
