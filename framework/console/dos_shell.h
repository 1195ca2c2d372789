// The sysop's shell: the caller waits while the sysop works at the command interpreter.
#pragma once

#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// COMSPEC when set, else the sysop's SHELL, else /bin/sh.
std::string CommandInterpreter();
void DosShell(VisitState& visit);

}  // namespace tessera::detail
