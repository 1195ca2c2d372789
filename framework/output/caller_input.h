// What the caller types, key by key, and the window size their terminal reports among it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// Every key from the caller comes in here, "" at once when no whole key waits: one character in
// UTF-8 (a CP437 caller's bytes 80h-FFh as the letters they show), or NUL and the PC scan code of an
// extended key (arrows, Home, F1, ...). Enter is CR and Backspace BS, however the terminal sent
// them; sequences that are no key (a late cursor report, a relayed telnet command) never arrive.
std::string ReadCallerKey(VisitState& visit);
// The caller's next key as one byte: an ASCII character's code; 0 for none, an extended key or
// a letter beyond ASCII.
std::uint8_t ReadCallerByte(VisitState& visit);
// Milliseconds until an Esc the caller typed can be told from the start of a sequence; -1 when
// nothing is held.
std::int64_t CallerKeySettlesIn(VisitState& visit);
// The caller's screen size, as a terminal or telnet client reported it. The text window and the
// local screen follow it.
void SetCallerScreen(VisitState& visit, int rows, int cols);
// Takes the window size a telnet client last reported (to the line's telnet stage, or relayed raw
// among the caller's bytes), when one did.
void TakeCallerWindowReport(VisitState& visit);
// Drops what the caller typed ahead, a character begun in an earlier read included.
void PurgeCallerInput(VisitState& visit);

}  // namespace tessera::detail
