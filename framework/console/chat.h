// Sysop chat: caller and sysop type into one shared line until the sysop presses Esc.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

void SysopChat(VisitState& visit);

}  // namespace tessera::detail
