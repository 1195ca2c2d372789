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

// What is asked and how the answer is taken; what a call leaves out is no prompt, a one-key
// answer that waits for Enter, the door's own inactivity limit, echoed bright white on black.
struct Prompt {
  std::string text;  // written first, with the colour markers
  std::int16_t foreground = 14, background = 0;
  std::int16_t row = 0, column = 0;  // where the prompt goes; 0: where the cursor is
  std::int16_t max_length = 1;       // in characters
  bool return_when_full = false;     // answer as soon as max_length characters are typed
  std::int32_t timeout_seconds = 0;  // 0: only the door's own inactivity limit
  bool echo = true;
  std::int16_t echo_foreground = 15, echo_background = 0;
  Letters letters = Letters::Any;
};

// How an answer ended and its text, in UTF-8: what was typed, "-1" after the time limit, or a
// single ESC when the sysop ends a chat.
struct PromptAnswer {
  InputEnding ending;
  std::string text;
};

// Asks and waits for the answer. It is typed into visit.console.InputLine, where the sysop's keys
// find it meanwhile; the editing keys move by whole characters.
PromptAnswer PromptedInput(VisitState& visit, const Prompt& prompt);
// The 16-bit code of a key text: its first two bytes, little-endian (Up arrow gives 0x4800).
std::uint16_t MakeKeyCode(const std::string& key);

}  // namespace tessera::detail
