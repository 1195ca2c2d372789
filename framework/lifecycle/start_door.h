// Start-up: the command line, the configuration file, one drop-file reader, the status line
// and the caller's port.
#pragma once

#include "framework/core/command_line.h"
#include "framework/core/session_record.h"

namespace tessera::detail {

// Returns only when the door may run; every failure ends the program here. The options are the
// command line after the program name, read once by RunDoor.
void StartDoor(VisitState& visit, const CommandLineOptions& options);
// Its first half, all that a dry run does too: the command line, the configuration file and the
// drop file read into the session record, nothing opened or drawn. Failures end it as above.
void ReadStartFiles(VisitState& visit, const CommandLineOptions& options);

}  // namespace tessera::detail
