// The PC text palette by name: 0 to 7 the dim colours (foreground or background), 8 to 15 the
// bright ones (foreground only).
#pragma once

#include <cstdint>

namespace tessera {

enum class Colour : std::int16_t {
  Black = 0, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

}  // namespace tessera
