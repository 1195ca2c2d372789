#include "tessera/caller.h"

#include "framework/api/text_encoding.h"
#include "framework/api/visit.h"
#include "framework/lifecycle/visit_clock.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

int MinutesLeft(Door& door) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  const VisitState& record = detail::DoorAccess::Of(door).state;
  ComputeTimes(visit);
  return record.caller.MinutesRemaining;
}

CallerView Caller(Door& door) {
  const VisitState& record = detail::DoorAccess::Of(door).state;
  CallerView view;
  view.name = detail::FromCp437(record.caller.UserName);
  view.alias = detail::FromCp437(record.caller.AliasName);
  view.location = detail::FromCp437(record.caller.CallingFrom);
  view.node = record.caller.NodeNumber;
  view.security_level = record.caller.SecurityLevel;
  view.minutes_left = MinutesLeft(door);
  view.ansi = CallerTakesAnsi(record);
  view.utf8 = record.console.Utf8Caller;
  view.screen = CallerScreen(door);
  return view;
}

}  // namespace tessera
