#include "framework/lifecycle/watch_offer.h"

#include <string>

#include "framework/core/session_record.h"
#include "framework/core/visit_clock.h"
#include "platform/machine/platform.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

namespace {

// A watcher's list line: who is on the node and how long they have left.
std::string DescribeNode(const VisitState& visit) {
  return platform::HostTextToUtf8(visit.caller.UserName) + "\t" + std::to_string(MinutesRemainingNow(visit));
}

}  // namespace

void OfferNodeToWatchers(VisitState& visit) {
  if (visit.os.offer_watch != nullptr) visit.os.offer_watch(visit.caller.NodeNumber, [&visit] { return DescribeNode(visit); });
}

}  // namespace tessera::detail
