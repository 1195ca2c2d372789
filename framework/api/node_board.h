// This node heard by the door's other nodes: connected by RunDoor once the visit has started.
#pragma once

#include "framework/api/visit.h"

namespace tessera::detail {

void ConnectNodeBoard(Visit& visit);

}  // namespace tessera::detail
