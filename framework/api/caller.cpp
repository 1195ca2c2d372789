#include "tessera/caller.h"

#include "framework/api/text_encoding.h"
#include "framework/api/visit.h"
#include "framework/lifecycle/visit_clock.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

int MinutesLeft(Door& door) {
  const SessionRecord& record = detail::DoorAccess::Of(door).record;
  ComputeTimes();
  return record.MinutesRemaining;
}

CallerView Caller(Door& door) {
  const SessionRecord& record = detail::DoorAccess::Of(door).record;
  CallerView view;
  view.name = detail::FromCp437(record.UserName);
  view.alias = detail::FromCp437(record.AliasName);
  view.location = detail::FromCp437(record.CallingFrom);
  view.node = record.NodeNumber;
  view.security_level = record.SecurityLevel;
  view.minutes_left = MinutesLeft(door);
  view.ansi = record.AnsiMode == kOn;
  view.utf8 = record.Utf8Caller == kOn;
  view.screen = CallerScreen(door);
  return view;
}

}  // namespace tessera
