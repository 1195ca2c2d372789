// The door's command line: the configuration path and the options, each a word of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::detail {

struct CommandLineOptions {
  std::string config_path;     // the first word, unless it is LOCAL or an option
  std::string config_as_typed; // the same word in the letter case it was typed in (ReadCommandLine)
  std::string option;          // a first word beginning with "--": the program's own option
  bool local = false;          // the word LOCAL
  bool fossil = false;         // the word /FD
  bool utf8 = false;           // the word /UTF8: the caller's terminal decodes UTF-8
  bool cp437 = false;          // the word /CP437: it shows bytes as code page 437
  bool telnet = false;         // the word /TELNET: the caller on standard input and output, speaking telnet
  bool irq_given = false;      // a word "/n" or "/nn", or %IRQ% with "/" or "*"
  bool irq_from_environment = false;  // %IRQ%: the environment variable IRQ holds the number
  std::string irq_digits;      // the first "/n" word's digits
};

// The arguments after the program name, joined by blanks, capitalised, cut at a CR.
std::string CommandLineText(const std::vector<std::string>& arguments);
// Options count only as blank-separated words of their own, in any letter case: Linux paths
// hold /usr/local/ and directories named fd..., which a search inside the text would take
// for options.
// A first word beginning with "--" is never the path: no host names a configuration file so,
// and a sysop's --help must not be opened as one.
// Never fails: the numbers are read by IrqNumber, under the error trap.
CommandLineOptions ParseCommandLine(const std::string& text);
// The command line read once, as RunDoor does: CommandLineText's words parsed.
CommandLineOptions ReadCommandLine(const std::vector<std::string>& arguments);
// The IRQ the options name; %IRQ% wins over a "/n" word. A number too large is Overflow (6).
std::int16_t IrqNumber(const CommandLineOptions& options);

}  // namespace tessera::detail
