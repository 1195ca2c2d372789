// What every output routine shares: the caller's line and the local console, colour sequences,
// line breaks and clearing, and the tracked cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/session_record.h"

namespace tessera::detail {

struct ColourSequences {
  std::string foreground;  // ESC and "[b;3f;"
  std::string background;  // "4bm"
  std::string Whole() const { return foreground + background; }
};

ColourSequences MakeColourSequences(VisitState& visit, std::int16_t foreground, std::int16_t background);
void NewLines(VisitState& visit, std::int16_t count);
void ClearScreen(VisitState& visit, std::int16_t background);

// Every byte for the caller goes out here, as UTF-8 to a UTF-8 caller, then a carrier loss the
// kit noticed meanwhile is answered. Output the caller holds back is waited for with the guard
// running (GuardHeldOutput).
void SendToCaller(VisitState& visit, std::string_view bytes);
// Sends what the kit gathered before the door waits: a line that holds it back is waited on as
// SendToCaller waits, with the guard going on meanwhile.
void FlushCallerOutput(VisitState& visit);
// Every key from the caller comes in here, "" at once when no whole key waits: one CP437
// character (one per character a UTF-8 caller typed), or NUL and the PC scan code of an
// extended key (arrows, Home, F1, ...). Enter is CR and Backspace BS, however the terminal sent
// them; sequences that are no key (a late cursor report, a relayed telnet command) never arrive.
std::string ReadCallerKey(VisitState& visit);
// The caller's next key as one byte: a character's code, 0 for none or an extended key.
std::uint8_t ReadCallerByte(VisitState& visit);
// Milliseconds until an Esc the caller typed can be told from the start of a sequence; -1 when
// nothing is held.
std::int64_t CallerKeySettlesIn(VisitState& visit);
// The caller's screen size, as a terminal or telnet client reported it. The text window and the
// local screen follow it.
void SetCallerScreen(VisitState& visit, int rows, int cols);
// The last row of the caller's text window, which starts at row 1.
int TextWindowRows(const VisitState& visit);
// Takes the window size a telnet client last reported (to the line's telnet stage, or relayed raw
// among the caller's bytes), when one did.
void TakeCallerWindowReport(VisitState& visit);
// Drops what the caller typed ahead, a character begun in an earlier read included.
void PurgeCallerInput(VisitState& visit);
// Answers the kit's carrier-loss event, when it has raised one, as the door's life cycle asks.
void AnswerCarrierLossEvent(VisitState& visit);

// Bytes for the "CONS:" device, written from the given place of the local screen.
void WriteConsoleDevice(std::int16_t row, std::int16_t col, std::string_view bytes);

}  // namespace tessera::detail
