/*
 * Gathers what the visit's state holds on the caller into one value for the door. Text goes from
 * the host's encoding to UTF-8, dates are parsed, and the minutes left are worked out at the
 * moment of asking. The result is a snapshot, so a door that wants the time as it runs down calls
 * MinutesLeft again.
 */
#include "tessera/caller.h"

#include <tuple>

#include "platform/terminal/caller_encoding.h"
#include "framework/api/visit.h"
#include "framework/core/visit_clock.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

int MinutesLeft(Door& door) {
  return MinutesRemainingNow(detail::DoorAccess::Of(door).state);
}

CallerView Caller(Door& door) {
  const VisitState& record = detail::DoorAccess::Of(door).state;
  CallerView view;
  view.name = platform::HostTextToUtf8(record.caller.UserName);
  view.alias = platform::HostTextToUtf8(record.caller.AliasName);
  view.location = platform::HostTextToUtf8(record.caller.CallingFrom);
  view.node = record.caller.NodeNumber;
  view.security_level = record.caller.SecurityLevel;
  view.minutes_left = MinutesLeft(door);
  view.ansi = CallerTakesAnsi(record);
  view.utf8 = record.console.Utf8Caller;
  view.screen = CallerScreen(door);
  view.last_call = ParseDate(record.caller.LastDateCalled);
  view.last_call_time = record.caller.LastCallTime;
  view.birth_date = ParseDate(record.caller.BirthDate);
  // A two-digit year of birth is in the past: "03/09/70" is 1970 whatever the window says.
  if (const Date today = Today(door); today.Known() && view.birth_date.Known() &&
      std::tie(view.birth_date.year, view.birth_date.month, view.birth_date.day) > std::tie(today.year, today.month, today.day))
    view.birth_date.year -= 100;
  // Kept as parsed, without the step back of a century, since an expiry date may well lie ahead.
  view.expires = ParseDate(record.caller.ExpirationDate);
  return view;
}

}  // namespace tessera
