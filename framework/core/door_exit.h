// How the routines that never return end the program: one exception, caught in main.
#pragma once

namespace tessera::detail {

struct DoorExit {  // not a std::exception, so nothing swallows it on the way up
  int code = 0;
};

}  // namespace tessera::detail
