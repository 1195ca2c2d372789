// The node's console offered to watchers on other terminals, once the node is known.
#pragma once

namespace tessera::detail {

void OfferNodeToWatchers();

}  // namespace tessera::detail
