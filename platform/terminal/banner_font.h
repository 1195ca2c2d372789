// The banner letters: an 8 x 8 pattern for each printable character.
#pragma once

#include <array>
#include <cstdint>

namespace tessera::platform {

// The 8 x 8 pattern of a character (rows top to bottom, most significant bit leftmost).
const std::array<std::uint8_t, 8>& FontPattern(std::uint8_t ch);

}  // namespace tessera::platform
