// The prompts the input tests ask with, as the door's own questions ask them.
#pragma once

#include "framework/console/prompted_input.h"

namespace tessera::detail {

// The sysop's chat line: no length limit, echoed in green.
inline const Prompt kChatLine{.foreground = 11, .max_length = 0, .return_when_full = true, .echo_foreground = 10};
// A screen's "press Enter": up to 80 keys, none echoed.
inline const Prompt kPressEnter{.foreground = 11, .max_length = 80, .echo = false, .echo_foreground = 0};
// The complaint department's one-key question, with its four-minute limit.
inline const Prompt kComplaint{.text = "What is your complaint?", .foreground = 13, .row = 3, .column = 23,
                               .return_when_full = true, .timeout_seconds = 240, .echo_foreground = 13};

}  // namespace tessera::detail
