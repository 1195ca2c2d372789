// Formatted text: Print(door, "{:<20} {:>3} min", name, minutes), with std::format's rules
// (through the {fmt} library where the standard library has no <format> yet).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#if __has_include(<format>)
#include <format>
#endif
#if !defined(__cpp_lib_format)
// A standard library without std::format (GCC 12's): the {fmt} library, whose rules std::format
// took, header-only so a door links nothing more for it.
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fmt/format.h>
#endif

#include "tessera/door.h"
#include "tessera/output.h"

namespace tessera {

#if defined(__cpp_lib_format)
template <class... Args>
using FormatString = std::format_string<Args...>;
template <class... Args>
std::string Format(FormatString<Args...> format, Args&&... args) {
  return std::format(format, std::forward<Args>(args)...);
}
#else
template <class... Args>
using FormatString = fmt::format_string<Args...>;
template <class... Args>
std::string Format(FormatString<Args...> format, Args&&... args) {
  return fmt::format(format, std::forward<Args>(args)...);
}
#endif

// Formatted text written as Write writes it (UTF-8, converted for the caller), with no line
// break unless the style asks for one.
template <class... Args>
void Print(Door& door, const TextStyle& style, FormatString<Args...> format, Args&&... args) {
  Write(door, Format<Args...>(format, std::forward<Args>(args)...), style);
}
template <class... Args>
void Print(Door& door, FormatString<Args...> format, Args&&... args) {
  TextStyle style;
  style.new_line = false;
  Write(door, Format<Args...>(format, std::forward<Args>(args)...), style);
}
template <class... Args>
void Print(Door& door, Colour foreground, FormatString<Args...> format, Args&&... args) {
  TextStyle style;
  style.foreground = foreground;
  style.new_line = false;
  Write(door, Format<Args...>(format, std::forward<Args>(args)...), style);
}

}  // namespace tessera
