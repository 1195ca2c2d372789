// The guard against carrier loss, an idle caller and time running out.
#pragma once

#include <cstdint>

// Run on every pass of the input loop: inactivity limit, time limit, idle port refresh.
void GuardSession(std::int32_t& last_activity);
// Never returns: the carrier-loss notice on the local screen, then EndDoor("N").
[[noreturn]] void HandleCarrierLoss();
// Opens the caller's port as start-up does (FOSSIL or direct), ending the door when the FOSSIL
// connection does not answer. Returns with the port open.
void OpenCallerPort();
