// Where a door's screen file is found, opened there.
#pragma once

#include <string>

#include "platform/linux/descriptor.h"

namespace tessera {
// The screen opened from the first place of FindScreen's order that has it, with found set to
// its path there; an invalid descriptor, and found the name itself, when it is nowhere.
platform::Descriptor OpenScreen(const std::string& name, std::string& found);
// Where the screen would be read from; the name itself when nowhere (FindScreen, before a visit).
std::string ScreenPath(const std::string& name);
}  // namespace tessera
