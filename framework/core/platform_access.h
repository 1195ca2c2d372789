// Short ways to the installed platform objects.
#pragma once

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"

inline platform::LocalConsole& Console() { return *platform::Os().console; }
inline platform::SerialKit& Kit() { return *platform::Os().kit; }
inline platform::Clock& WallClock() { return *platform::Os().clock; }
inline platform::Keyboard& LocalKeyboard() { return *platform::Os().keyboard; }
