// The dry run a sysop setting up a host makes: `<door> --check CONFIG [words]`.
#pragma once

#include <string>
#include <vector>

#include "framework/api/visit.h"
#include "tessera/door.h"

namespace tessera {

// Reads the configuration file and the drop file exactly as a visit would and prints what was
// found and what a visit would do; changes nothing (no write-back, no error log, no line opened).
// Returns 0 when a visit would start, 1 (the reason on standard error, under `command`) otherwise.
int CheckDoor(const std::vector<std::string>& arguments, const DoorInfo& info, const detail::ScreenSearch& screens,
              const std::string& command);

}  // namespace tessera
