// What the door did, for the sysop: one line per event.
#pragma once

#include <string_view>

#include "tessera/door.h"

namespace tessera {

// Appends "<date> <time> <door> node <N> <caller>: <text>" to ACTIVITY.LOG, in the folder where
// the door's error log (TESSRA.ERR) goes, and says "node <N> <caller>: <text>" to the system log
// under the door's name. Control characters in the text (and the caller's name) are shown
// escaped, so a line is always one line. Never fails: a log that cannot be written loses the
// line.
void LogActivity(Door& door, std::string_view text);

}  // namespace tessera
