#include "framework/core/visit_clock.h"

#include <algorithm>
#include <limits>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"

namespace tessera::detail {

namespace {

// Counted on the steady clock once the door has started, so a change to or from summer time
// neither takes an hour from the caller nor ends the visit; the logon time from the drop file
// stays a time of day, and a call begun before midnight still counts on across it.
int MinutesInDoor(const VisitState& visit) {
  if (visit.clock.DoorStartSteady > 0) return SteadySecondsSince(visit.WallClock(), visit.clock.DoorStartSteady) / 60;
  return MinutesSince(visit.WallClock(), visit.clock.DoorStartMinute);
}

}  // namespace

// Both figures land in 16-bit fields that the guard and the host read: a value past the top
// would wrap to a large negative number, which reads as time expired.
std::int16_t MinutesUsedNow(const VisitState& visit) {
  return Int16Within(MinutesBetween(visit.caller.CallTimeMinutes, visit.clock.DoorStartMinute + MinutesInDoor(visit)));
}

std::int16_t MinutesRemainingNow(const VisitState& visit) {
  int remaining = visit.caller.MinutesLeft - visit.caller.SysopTimeAdjust - MinutesInDoor(visit);
  return Int16Within(remaining < 1 ? 0 : remaining);
}

void GiveSysopMinutes(VisitState& visit, int minutes) {
  int adjust = visit.caller.SysopTimeAdjust - minutes;
  if (minutes > 0) {
    // Time given stops where the minutes left reach the top of their field; time already past
    // that top is not taken back by giving more.
    const int top = visit.caller.MinutesLeft - MinutesInDoor(visit) - std::numeric_limits<std::int16_t>::max();
    if (adjust < top) adjust = std::min<int>(top, visit.caller.SysopTimeAdjust);
  }
  visit.caller.SysopTimeAdjust = Int16Within(adjust);
}

}  // namespace tessera::detail
