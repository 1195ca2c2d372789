// The kit takes and gives text in UTF-8, the encoding of a door's source; underneath, the door
// works in CP437, which the output converts again for a UTF-8 caller.
#pragma once

#include <string>
#include <string_view>

namespace tessera::detail {

// Each character as its CP437 byte; one without a CP437 form as "?". A byte that starts no
// valid UTF-8 sequence is taken as the CP437 byte it is, so text already in CP437 passes.
std::string ToCp437(std::string_view utf8);
// CP437 text (a caller's answer) as UTF-8: controls and ASCII as they are.
std::string FromCp437(std::string_view cp437);

}  // namespace tessera::detail
