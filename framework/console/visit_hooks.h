// The one place the layers below are told who answers for them.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

// The output answers a lost carrier and held output through the guard, and every answer the door
// waits for looks the sysop's keys up in the console's handler. Nothing is connected by a static
// initialiser, so what a door does never depends on which objects the linker kept. Called by
// RunDoor before the visit starts, and by the tests that run a visit's pieces; the hooks live in
// the visit, so they end with it.
void ConnectVisitHooks(VisitState& visit);

}  // namespace tessera::detail
