// How long a prompt waiting for a key may sleep: until the next second at which the guard, the
// answer limit or the status line has something to do, so an idle node costs nothing between.
#pragma once

#include <cstdint>

#include "framework/core/session_record.h"

namespace tessera::detail {

// The idle spells in which the guard closes and reopens the caller's port.
bool InPortRefreshWindow(std::int32_t idle_seconds);
// True when the guard refreshes the port at this idle time: a caller is on the line, and closing
// and reopening it does something. A descriptor the host handed over stays exactly as it is across
// the refresh, so there the refresh (and its two seconds' pause, and the wakes for it) is left out.
bool PortRefreshDue(VisitState& visit, std::int32_t idle_seconds);

// What the waiting prompt counts besides the guard's own limits.
struct PromptTimes {
  std::int32_t answer_start = 0;  // the steady second the answer limit counts from
  std::int32_t answer_limit = 0;  // seconds; 0: none
  bool console_drawn = false;     // a sysop sees the console (its clock, a resize of its terminal)
};

// Milliseconds from now to the beginning of the next second at which something is due: the
// inactivity limit, the idle port refresh, the answer limit, the half-minute status refresh
// (which also counts the time left), and every second while a console is drawn. At least 1.
int MillisecondsUntilDue(VisitState& visit, const PromptTimes& prompt);

}  // namespace tessera::detail
