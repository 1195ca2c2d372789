// Does the caller's terminal understand ANSI? It is asked for its cursor position.
#pragma once

#include <cstdint>

namespace tessera::detail {

void DetectTerminal();
// Whose typed-ahead keys are dropped.
enum class PendingKeys { Caller, Sysop, Both };
void FlushInput(PendingKeys which);

}  // namespace tessera::detail
