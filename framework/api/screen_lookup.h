// Where a door's screen file is found, opened there.
#pragma once

#include <string>

#include "framework/core/session_record.h"
#include "platform/linux/files.h"

namespace tessera {
// The screen opened from the first place of FindScreen's order that has it, as the visit found
// it the first time it was asked for (see ScreenLookups); an invalid descriptor when it is nowhere.
platform::RegularFile OpenScreen(detail::VisitState& visit, const std::string& name);
// Where the screen would be read from; the name itself when nowhere (FindScreen, before a visit).
std::string ScreenPath(const std::string& name);
}  // namespace tessera
