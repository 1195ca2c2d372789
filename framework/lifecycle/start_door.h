// Start-up: the command line, the configuration file, one drop-file reader, the status line
// and the caller's port.
#pragma once

#include <string>
#include <vector>

// Returns only when the door may run; every failure ends the program here. The arguments are
// those after the program name.
void StartDoor(const std::vector<std::string>& arguments);
