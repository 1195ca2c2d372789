// What every output routine shares: the caller's line and the local console, colour sequences,
// line breaks and clearing, and the tracked cursor. What the caller types is caller_input.h's.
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

// The door's text (UTF-8) for the caller, in the caller's encoding (CP437 with the nearest forms
// of what it lacks); see SendRawToCaller.
void SendToCaller(VisitState& visit, std::string_view text);
// CP437 bytes (a screen file's art) for the caller: converted for a UTF-8 caller, as they are
// for any other.
void SendCp437ToCaller(VisitState& visit, std::string_view cp437);
// Every byte for the caller goes out here, as it is, then a carrier loss the kit noticed
// meanwhile is answered. Output the caller holds back is waited for with the guard running
// (GuardHeldOutput).
void SendRawToCaller(VisitState& visit, std::string_view bytes);
// Sends what the kit gathered before the door waits: a line that holds it back is waited on as
// SendToCaller waits, with the guard going on meanwhile.
void FlushCallerOutput(VisitState& visit);
// The last row of the caller's text window, which starts at row 1.
int TextWindowRows(const VisitState& visit);
// Answers the kit's carrier-loss event, when it has raised one, as the door's life cycle asks.
void AnswerCarrierLossEvent(VisitState& visit);

// The cells the door's text takes on the caller's screen (on the console in a local run): as a
// UTF-8 terminal draws its characters (a wide one in two), or one for each byte of its CP437
// form on any other.
std::size_t TextCells(const VisitState& visit, std::string_view text);
// The door's text for the "CONS:" device (which shows CP437), written from the given place of the
// local screen.
void WriteConsoleDevice(VisitState& visit, std::int16_t row, std::int16_t col, std::string_view text);

}  // namespace tessera::detail
