/*
 * Fills the {} places of a format string with ready-made argument strings, in order, where
 * __cpp_lib_format is not defined.
 */
#include "tessera/print.h"

namespace tessera::detail {

#if !defined(__cpp_lib_format)
std::string FormatWith(std::string_view format, const std::string* arguments, std::size_t count) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char c = format[at];
    // Doubled braces stand for one and are tested first: "{{{}}}" with the argument "a" gives
    // "{a}".
    if ((c == '{' || c == '}') && at + 1 < format.size() && format[at + 1] == c) {
      out += c;
      ++at;
    } else if (c == '{') {
      const std::size_t close = format.find('}', at);
      if (close == std::string_view::npos) {
        out += format.substr(at);
        break;
      }
      // A place beyond the last argument adds nothing.
      if (next < count) out += arguments[next++];
      at = close;
    } else {
      out += c;
    }
  }
  return out;
}
#endif

}  // namespace tessera::detail
