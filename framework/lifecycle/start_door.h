// Start-up: the command line, the configuration file, one drop-file reader, the status line
// and the caller's port.
#pragma once

#include <string>
#include <vector>

// Returns only when the door may run; every failure ends the program here. The arguments are
// those after the program name.
void StartDoor(const std::vector<std::string>& arguments);
// Its first half, all that a dry run does too: the command line, the configuration file and the
// drop file read into the session record, nothing opened or drawn. Failures end it as above.
void ReadStartFiles(const std::vector<std::string>& arguments);
