#include "framework/lifecycle/watch_offer.h"

#include <string>

#include "framework/lifecycle/visit_clock.h"
#include "framework/core/session_record.h"
#include "platform/machine/platform.h"

namespace tessera::detail {

namespace {

// A watcher's list line: who is on the node and how long they have left.
std::string DescribeNode() {
  ComputeTimes();
  return CurrentVisit().caller.UserName + "\t" + std::to_string(CurrentVisit().caller.MinutesRemaining);
}

}  // namespace

void OfferNodeToWatchers() {
  if (platform::Os().offer_watch != nullptr) platform::Os().offer_watch(CurrentVisit().caller.NodeNumber, &DescribeNode);
}

}  // namespace tessera::detail
