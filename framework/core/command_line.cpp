/*
 * Turns the argument list into an options record by joining the arguments into one text and
 * splitting that into words again, so an argument holding blanks counts as several words.
 * ReadCommandLine parses the capitalised text, then goes back to the original spelling for the
 * path. The IRQ is only noted while parsing; IrqNumber converts it later and may raise an error.
 */
#include "framework/core/command_line.h"

#include <cstdlib>
#include <algorithm>

#include "framework/core/number_text.h"

namespace tessera::detail {

namespace {

// The arguments joined by blanks, cut at a CR, without leading blanks.
std::string JoinedText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument;
  }
  auto cr = text.find('\r');
  if (cr != std::string::npos) text.erase(cr);
  auto first = text.find_first_not_of(' ');
  // Text of nothing but blanks gives an empty string, as does no argument at all.
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The blank-separated words of text (blanks as the shell's: space, tab, line ends), as a stream
// would read them; without one, the door links no stream or locale machinery at all.
std::vector<std::string> Words(const std::string& text) {
  constexpr const char* kBlanks = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t pos = text.find_first_not_of(kBlanks); pos != std::string::npos;) {
    // The last word has no blank after it, so the search gives npos and min turns that into the
    // text's size. In "A /FD" the first word ends at 1 and the second at 5.
    const std::size_t end = std::min(text.find_first_of(kBlanks, pos), text.size());
    words.push_back(text.substr(pos, end - pos));
    pos = text.find_first_not_of(kBlanks, end);
  }
  return words;
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string text = JoinedText(arguments);
  // Only a to z change; bytes of accented letters in a path pass through as they are.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

CommandLineOptions ParseCommandLine(const std::string& text) {
  CommandLineOptions options;
  bool first = true;
  // LOCAL is tested before the first-word cases, so it is never taken as the path. Any other first
  // word is the path or a "--" option, and the slash options count only from the second word on.
  for (const std::string& word : Words(text)) {
    std::string upper = word;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper == "LOCAL") {
      options.local = true;
    } else if (first && word.starts_with("--")) {
      options.option = word;
    } else if (first) {
      options.config_path = word;
    } else if (upper == "/FD") {
      options.fossil = true;
    } else if (upper == "/UTF8") {
      // Each of the two encoding words clears the other, so the last one given wins.
      options.utf8 = true, options.cp437 = false;
    } else if (upper == "/CP437") {
      options.cp437 = true, options.utf8 = false;
    } else if (upper == "/TELNET") {
      options.telnet = true;
    } else if (upper.find("%IRQ%") != std::string::npos &&
               (upper.find('/') != std::string::npos || upper.find('*') != std::string::npos)) {
      options.irq_given = options.irq_from_environment = true;
    } else if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == '/' &&
               upper.find_first_not_of("0123456789", 1) == std::string::npos) {
      // The first number stays: "/4 /5" keeps "4". A word of four or more characters, such as
      // "/123", is not an IRQ.
      if (!options.irq_given) options.irq_digits = upper.substr(1);
      options.irq_given = true;
    }
    first = false;
  }
  return options;
}

std::int16_t IrqNumber(const CommandLineOptions& options) {
  if (options.irq_from_environment) {
    const char* env = std::getenv("IRQ");
    // A missing variable gives 0, as does a command line without an IRQ word.
    return env ? RoundToInt16(LeadingNumber(env)) : 0;
  }
  return TextToInt16(options.irq_digits);
}

CommandLineOptions ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLineOptions options = ParseCommandLine(CommandLineText(arguments));
  // Linux paths are spelt as the host or sysop wrote them: that spelling is the one tried first.
  if (!options.config_path.empty()) {
    const std::vector<std::string> words = Words(JoinedText(arguments));
    const std::string first = words.empty() ? std::string() : words.front();
    std::string upper = first;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Both passes split at the same blanks, so the first words match once capitalised; the typed
    // spelling is kept only when they do.
    if (upper == options.config_path) options.config_as_typed = first;
  }
  return options;
}

}  // namespace tessera::detail
