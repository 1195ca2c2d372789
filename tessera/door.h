// A door's life: RunDoor owns start-up, the error trap, shutdown and the exit code, so a door
// is its body and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/session_record.h"

namespace tessera {

struct DoorInfo {
  std::string name;              // "Thank you for using <name>" at the farewell
  std::string version;
  std::int16_t inactivity_seconds = 300;  // a silent caller is sent back after this long
  // Screen files are looked up in the current directory, then beside the program (screens/),
  // then in <prefix>/share/<data_name>/screens, then in source_screens (a build tree's copy).
  std::string data_name;
  std::string source_screens;
};

// Runs a door from main: `return tessera::RunDoor(argc, argv, info, body);`. The body runs once
// the caller is connected and the drop file read; when it returns, the visit ends the usual way
// (drop file written back, caller handed back). Any run-time error ends the door through the
// error trap. The result is the process's exit code.
int RunDoor(int argc, char** argv, const DoorInfo& info, const std::function<void()>& body);

// The run's shared record: who the caller is, time left, the answer last read...
inline SessionRecord& Record() { return ::Session; }

// Never return: the visit ends here. EndVisit writes the drop file back (farewell lines first
// when asked); LeaveAsIs hands the caller back with the host's drop file untouched.
[[noreturn]] void EndVisit(bool farewell = false);
[[noreturn]] void LeaveAsIs();

// Where a screen file is read from (DoorInfo's search order); the name itself when nowhere.
std::string FindScreen(const std::string& name);

}  // namespace tessera
