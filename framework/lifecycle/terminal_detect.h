// Does the caller's terminal understand ANSI? It is asked for its cursor position.
#pragma once

#include <cstdint>

#include "framework/core/session_record.h"

namespace tessera::detail {

void DetectTerminal(VisitState& visit);
// Whose typed-ahead keys are dropped.
enum class PendingKeys { Caller, Sysop, Both };
void FlushInput(VisitState& visit, PendingKeys which);

}  // namespace tessera::detail
