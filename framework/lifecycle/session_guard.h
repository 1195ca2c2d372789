// The guard against carrier loss, an idle caller and time running out.
#pragma once

#include <cstdint>

#include "framework/core/session_record.h"

namespace tessera::detail {

// Run on every pass of the input loop: inactivity limit, time limit, idle port refresh.
void GuardSession(VisitState& visit, std::int32_t& last_activity);
// Run while the caller holds the door's output back (XOFF, or a peer that stopped reading) and
// held_seconds have passed without a byte going out: carrier loss, the inactivity limit and the
// time limit end a held visit as they end any other. Once the visit is ending, false after a
// short while: the rest of the output is to be dropped.
bool GuardHeldOutput(VisitState& visit, std::int32_t held_seconds);
// Ends the visit as on carrier loss when nobody is left on the line: the caller's carrier is gone,
// or, without a caller, the sysop's terminal has hung up. Every wait for the caller asks here.
void EndWhenNobodyIsLeft(VisitState& visit);
// Never returns: the carrier-loss notice on the local screen, then EndDoor(visit, Farewell::No).
[[noreturn]] void HandleCarrierLoss(VisitState& visit);
// Opens the caller's port as start-up does (FOSSIL or direct), ending the door when the FOSSIL
// connection does not answer. Returns with the port open.
void OpenCallerPort(VisitState& visit);

}  // namespace tessera::detail
