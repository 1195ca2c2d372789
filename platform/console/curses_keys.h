// The sysop's keys as curses reports them, turned into the PC key codes the framework reads.
#pragma once

#include <string>

namespace tessera::platform {

// A key code from ncurses with keypad mode on (KEY_F(1), KEY_UP, ...) as the PC key, or "" for a
// key the PC has no code for.
std::string DecodeCursesKey(int code);

}  // namespace tessera::platform
