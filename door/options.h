// What Harrumph says of itself when a sysop asks at a shell: --help's text and the release.
#pragma once

#include <string>

namespace door {

// The text of "hrrmph --help".
std::string Usage();
// The release --version names, the package's version.
std::string Release();

}  // namespace door
