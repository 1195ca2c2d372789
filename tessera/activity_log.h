// What the door did, for the sysop: one line per event.
#pragma once

#include <string_view>

#include "tessera/door.h"

namespace tessera {

// Appends one line of six tab-separated fields to ACTIVITY.LOG, in the folder where the door's
// error log (TESSRA.ERR) goes: "<date>\t<time>\t<door>\t<N>\t<caller>\t<text>" (date MM-DD-YYYY,
// time HH:MM:SS, the door's name, the node); and says "node <N> <caller>: <text>" to the system
// log under the door's command. Control characters (tabs included) in every field are shown
// escaped, so a line is always one line of six fields. Never fails: a log that cannot be written
// loses the line.
void LogActivity(Door& door, std::string_view text);

}  // namespace tessera
