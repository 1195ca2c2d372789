// Where a door's screen file is found, opened there.
#pragma once

#include <string>

#include "framework/api/visit.h"
#include "platform/linux/files.h"

namespace tessera {
// The screen open from the first place of FindScreen's order that has it, as the visit found it
// the first time it was asked for, at its start (see ScreenLookups); an invalid file when it is
// nowhere. The visit holds it: it stays valid until the visit ends.
const platform::RegularFile& OpenScreen(detail::Visit& visit, const std::string& name);
// Where the screen would be read from; the name itself when nowhere (FindScreen, before a visit).
std::string ScreenPath(const detail::ScreenSearch& search, const std::string& name);
// The search of the door RunDoor runs, started as program_path.
detail::ScreenSearch SearchOf(const DoorInfo& info, const std::string& program_path);
}  // namespace tessera
