// The node's console offered to watchers on other terminals, once the node is known.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

void OfferNodeToWatchers(VisitState& visit);

}  // namespace tessera::detail
