// Sysop chat: caller and sysop type into one shared line until the sysop presses Esc.
#pragma once

namespace tessera::detail {

void SysopChat();

}  // namespace tessera::detail
