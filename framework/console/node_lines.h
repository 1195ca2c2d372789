// Lines from the door's other nodes, shown where they interrupt nobody's typing.
#pragma once

#include "framework/console/prompted_input.h"
#include "framework/core/session_record.h"

namespace tessera::detail {

// Before a question's prompt: the lines waiting, from the start of a line of their own.
void ShowNodeLinesBeforePrompt(VisitState& visit);
// At a question waiting with nothing typed: the prompt's line is cleared, the lines waiting are
// shown, and the prompt is drawn again after them. False when there was nothing to show or the
// prompt is not known (none given, or placed on the screen by row and column).
bool ShowNodeLinesAtPrompt(VisitState& visit, const Prompt& prompt);

}  // namespace tessera::detail
