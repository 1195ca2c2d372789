// What a C++ exception that escapes a door's body is logged as.
#pragma once

#include <cstdint>
#include <exception>

namespace tessera {
// The error number nearest to what went wrong: out of memory 7, a subscript 9, a string too long
// 14, an overflow 6, anything else an illegal function call 5.
std::int16_t ErrorNumberOf(const std::exception& e);
}  // namespace tessera
