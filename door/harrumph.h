// The complaint department: title, question, answer, and back to the BBS.
#pragma once

#include <string>
#include <vector>

namespace door {
// Never returns normally: every path ends by DoorExit.
void Run(const std::vector<std::string>& arguments, const std::string& program_path);
// Where a screen file is read from: the current directory, else the door's screens directory.
std::string ScreenPath(const std::string& name, const std::string& program_path);
}  // namespace door
