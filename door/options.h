// The program's own options: asked for by a sysop at a shell, never by a host starting a visit.
#pragma once

#include <optional>

namespace door {

// --help and --version print on standard output and give the exit code. Any other command line
// gives nothing and the visit goes on (an unknown "--" word is refused there, before any file is
// touched). Further options, such as --watch, are checked ahead of this or added to its table.
std::optional<int> RunOption(int argc, char** argv);

}  // namespace door
