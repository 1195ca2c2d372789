// One line in the door's error log about the sysop's console: which terminal, and why not.
#pragma once

#include <string>

namespace tessera::platform {

class SystemLog;

// Appends "Tessera: sysop console <what> ON mm-dd-yyyy AT hh:mm:ss" to the error log file and
// sends it to the system log, as every other line of that file; with `tell`, says it on standard
// error too ("<program>: sysop console <what>"). The text is shown with its control characters
// escaped: it names terminals and terminal types from the environment. A log that cannot be written
// loses the line: the door goes on headless either way.
void LogConsoleProblem(SystemLog& log, const std::string& what, bool tell = true);

}  // namespace tessera::platform
