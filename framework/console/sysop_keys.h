// The sysop's hot keys, looked up for every local key while the input routine waits.
#pragma once

#include <array>
#include <vector>
#include <cstdint>
#include <string>

#include "platform/terminal/text_screen.h"
#include "framework/core/session_record.h"

namespace tessera::detail {

// Performs the key's action. True when the waiting input call must return now: Esc during a
// chat, which leaves a single ESC in InputLine.
bool HandleSysopKey(VisitState& visit, std::uint16_t key_code);
// Copies the local screen into buffer (page 0, copy mode 1).
void SaveScreen(VisitState& visit, std::vector<std::uint16_t>& buffer, std::int16_t page, std::int16_t mode);
// What a chat or a shell interrupts: the local screen, the tracked cursor and the answer so far.
struct InterruptedAnswer {
  std::vector<std::uint16_t> screen;
  std::int16_t row = 0, col = 0;
  std::string input;
};
InterruptedAnswer SaveInterruptedAnswer(VisitState& visit);
// Waits for Enter, paints the saved screen back on both screens and lets the answer go on.
void ResumeInterruptedAnswer(VisitState& visit, const InterruptedAnswer& saved);
// F9: the local display off, or on again with the status line.
void ToggleLocalDisplay(VisitState& visit);

}  // namespace tessera::detail
