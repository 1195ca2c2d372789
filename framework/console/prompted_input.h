// The one way anything is read: the caller's and the sysop's keys merged into one answer line.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// How an answer ended: the line that says "-1" cannot tell a time-out from a caller who typed it.
enum class InputEnding { Enter, Full, TimedOut, SysopKey };

// Which typed characters an answer takes: every character, or ASCII only (a letter beyond it is
// dropped, as at a question whose answers are plain letters).
enum class Letters { Any, Ascii };

// The answer is left in visit.console.InputLine, in UTF-8: the text typed, "-1" after the time
// limit, or a single ESC when the sysop ends a chat. The result says which. max_length counts
// characters, and the editing keys move by whole characters.
InputEnding PromptedInput(VisitState& visit, std::int16_t max_length, std::int32_t timeout_seconds, std::int16_t echo_foreground,
                   std::int16_t echo_background, std::int16_t return_when_full, const std::string& prompt_text,
                   std::int16_t prompt_foreground, std::int16_t prompt_background, std::int16_t prompt_row,
                   std::int16_t prompt_column, std::int16_t echo_on, Letters letters = Letters::Any);
// The 16-bit code of a key text: its first two bytes, little-endian (Up arrow gives 0x4800).
std::uint16_t MakeKeyCode(const std::string& key);

}  // namespace tessera::detail
