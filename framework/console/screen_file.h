// ANSI screen files sent to both screens, the continue prompt, and a saved screen repainted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/files.h"
#include "platform/terminal/text_screen.h"
#include "framework/core/session_record.h"

namespace tessera::detail {

// after_action 1: the continue prompt follows; abortable 1: "Q", "X" or a space from the
// caller, or any local key, cuts the display short.
void ShowScreenFile(VisitState& visit, std::string name, std::int16_t after_action, std::int16_t abortable);
// The same for a file its caller has found and opened already, read up to the size it had then;
// an invalid one is not found.
void ShowScreenFile(VisitState& visit, const platform::RegularFile& file, std::int16_t after_action, std::int16_t abortable);
void PressEnter(VisitState& visit);
void RepaintScreen(VisitState& visit, const std::vector<std::uint16_t>& buffer);

}  // namespace tessera::detail
