// Formatted text: Print(door, "{} minutes left", minutes), with std::format's rules where the
// standard library has <format>.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if __has_include(<format>)
#include <format>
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
// A standard library without <format> (GCC 12's): "{}" takes the next argument as operator<<
// writes it, "{{" and "}}" are braces; a format specification inside the braces is ignored.
template <class... Args>
using FormatString = std::type_identity_t<std::string_view>;
namespace detail {
std::string FormatWith(std::string_view format, const std::string* arguments, std::size_t count);
template <class T>
std::string AsText(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else {
    std::ostringstream out;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
      out << +value;  // a signed char is a number, as std::format shows it
    else
      out << std::boolalpha << value;
    return out.str();
  }
}
}  // namespace detail
template <class... Args>
std::string Format(FormatString<Args...> format, Args&&... args) {
  const std::string texts[sizeof...(Args) + 1] = {detail::AsText(args)..., std::string()};
  return detail::FormatWith(format, texts, sizeof...(Args));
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
