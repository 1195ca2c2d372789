// Text from outside (a drop file, a caller, the environment, a peer) made safe to write where a
// terminal or a log reader will see it: every control character shown as an escape, never raw.
#pragma once

#include <string>
#include <string_view>

namespace tessera::platform {

// C0 controls and DEL become "\xNN" (a TAB too, so it cannot break a listing's columns), and a
// backslash becomes "\\" so an escape in the text cannot pass for one of ours. Bytes of 0x80 and
// above pass unchanged: names are CP437 or UTF-8 and a log reader decodes them itself.
std::string EscapeControls(std::string_view text);

}  // namespace tessera::platform
