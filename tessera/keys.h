// One key from a set: a hot key, and yes or no.
#pragma once

#include <string_view>

#include "tessera/door.h"
#include "tessera/input.h"

namespace tessera {

// Shows question.prompt (colour markers on) and waits for one of `keys`, letters taken without
// regard to case; any other key is ignored. "\r" among the keys lets Enter answer. The key is
// echoed after the prompt (unless question.echo is false) and the line ends. Gives the key as it
// stands in `keys` (upper case for "YN"), or '\0' when question.timeout_seconds passed first or
// the sysop's key took the line. max_length and return_when_full are not used.
char HotKey(Door& door, std::string_view keys, const Question& question = {});

// "<prompt> (Y/n)? " or "(y/N)? ": Y or N, Enter for the default; the default too when
// timeout_seconds passes first.
bool YesNo(Door& door, std::string_view prompt, bool default_yes, std::int32_t timeout_seconds = 0);

// The continue prompt ShowScreen ends with, alone: " Press (ENTER) to Continue " (on the bottom
// row, ENTER blinking, for an ANSI caller; centred below the text for a plain one), and a wait
// for Enter. The ANSI caller's cursor goes back where it was and the prompt is cleared away.
void PressEnterToContinue(Door& door);

}  // namespace tessera
