// The door's command line: the configuration path and the options, each a word of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CommandLineOptions {
  std::string config_path;  // the first word, unless it is itself LOCAL
  bool local = false;       // the word LOCAL
  bool fossil = false;      // the word /FD
  bool irq_given = false;   // a word "/n" or "/nn", or %IRQ% with "/" or "*"
  std::int16_t irq = 0;
};

// The arguments after the program name, joined by blanks, capitalised, cut at a CR.
std::string CommandLineText(const std::vector<std::string>& arguments);
// Options count only as blank-separated words of their own, in any letter case: Linux paths
// hold /usr/local/ and directories named fd..., which a search inside the text would take
// for options.
CommandLineOptions ParseCommandLine(const std::string& text);
