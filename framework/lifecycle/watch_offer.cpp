#include "framework/lifecycle/watch_offer.h"

#include <string>

#include "framework/lifecycle/visit_clock.h"
#include "framework/core/session_record.h"
#include "platform/machine/platform.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

namespace {

// A watcher's list line: who is on the node and how long they have left.
std::string DescribeNode(VisitState& visit) {
  ComputeTimes(visit);
  return platform::HostTextToUtf8(visit.caller.UserName) + "\t" + std::to_string(visit.caller.MinutesRemaining);
}

}  // namespace

void OfferNodeToWatchers(VisitState& visit) {
  if (platform::Os().offer_watch != nullptr) platform::Os().offer_watch(visit.caller.NodeNumber, [&visit] { return DescribeNode(visit); });
}

}  // namespace tessera::detail
