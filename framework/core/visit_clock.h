// The visit's clock: the minutes used and left, worked out from the clock whenever they are
// asked for, and the sysop's gift of time. The guard's limits and the status line's figures both
// come from here.
#pragma once

#include <cstdint>

#include "framework/core/session_record.h"

namespace tessera::detail {

// The minutes since the call began (the drop file's logon time), by the clock now.
std::int16_t MinutesUsedNow(const VisitState& visit);
// The minutes the caller has left now: what the drop file gave, less the minutes in the door and
// the sysop's adjustment; never below 0.
std::int16_t MinutesRemainingNow(const VisitState& visit);
// The sysop gives the caller minutes (a negative number takes them), through SysopTimeAdjust;
// the caller's time left never goes past what its 16-bit field holds.
void GiveSysopMinutes(VisitState& visit, int minutes);

}  // namespace tessera::detail
