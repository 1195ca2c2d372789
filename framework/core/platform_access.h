// Short ways to the installed platform objects.
#pragma once

#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"
#include "platform/linux/serial_kit.h"

namespace tessera::detail {

// These four dereference the installed pointer without a test, so the object must be installed
// first. Code that may run earlier checks the pointer itself, as CallerHungUp does with the kit.
inline platform::LocalConsole& Console() { return *platform::Os().console; }
inline platform::SerialKit& Kit() { return *platform::Os().kit; }
inline platform::Clock& WallClock() { return *platform::Os().clock; }
inline platform::Keyboard& LocalKeyboard() { return *platform::Os().keyboard; }

}  // namespace tessera::detail
