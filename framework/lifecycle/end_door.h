// The orderly way out: farewell lines, the drop-file write-back, the port released.
#pragma once

#include <string>

// Never returns. Reason "Y" (any case) gives the caller the farewell lines.
[[noreturn]] void EndDoor(const std::string& reason);
