// The orderly way out: farewell lines, the drop-file write-back, the port released.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

// Whether the caller is given the farewell lines before being handed back.
enum class Farewell { No, Yes };

// Never returns: the farewell when asked, the drop file written back, the port released.
[[noreturn]] void EndDoor(VisitState& visit, Farewell farewell);

}  // namespace tessera::detail
