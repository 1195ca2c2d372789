// The visit's clock: the minutes used and left, and the sysop's gift of time. The guard's limits
// and the status line's figures both come from here.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

// Recomputes MinutesUsed and MinutesRemaining from the clock.
void ComputeTimes(VisitState& visit);
// The sysop gives the caller minutes (a negative number takes them), through SysopTimeAdjust;
// the caller's time left never goes past what its 16-bit field holds.
void GiveSysopMinutes(VisitState& visit, int minutes);
// The figures brought up to date, then the status line drawn with them.
void RedrawStatusLine(VisitState& visit);

}  // namespace tessera::detail
