// One line in the door's error log about the sysop's console: which terminal, and why not.
#pragma once

#include <string>

namespace platform {

// Appends "Tessera: sysop console <what> ON mm-dd-yyyy AT hh:mm:ss" to "TESSRA.ERR". A log that
// cannot be written loses the line: the door goes on headless either way.
void LogConsoleProblem(const std::string& what);

}  // namespace platform
