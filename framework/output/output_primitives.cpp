#include "framework/output/output_primitives.h"

#include <algorithm>

#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/status_line.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

namespace {
const char* const kForegroundTable[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                          "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                          "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
const char* const kBackgroundTable[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
}  // namespace

ColourSequences MakeColourSequences(VisitState& visit, std::int16_t foreground, std::int16_t background) {
  ColourSequences s;
  int fg = (foreground >= 0 && foreground <= 15) ? foreground : 15;
  int bg = (background >= 0 && background <= 7) ? background : 0;
  if (!visit.caller.GraphicsCapable) fg = 15, bg = 0;
  s.foreground = "\x1b" + std::string(kForegroundTable[fg]);
  s.background = kBackgroundTable[bg];
  return s;
}

void AnswerCarrierLossEvent(VisitState& visit) {
  if (visit.Kit().TakeCarrierLossEvent() && visit.hooks.carrier_lost) visit.hooks.carrier_lost(visit);
}

// ASCII, most of what a door writes, goes as it is to every caller, without a converted copy.
void SendToCaller(VisitState& visit, std::string_view text) {
  if (platform::IsAscii(text)) return SendRawToCaller(visit, text);
  SendRawToCaller(visit, platform::TextForCaller(text, visit.console.Utf8Caller));
}

void SendCp437ToCaller(VisitState& visit, std::string_view cp437) {
  if (visit.console.Utf8Caller && !platform::IsAscii(cp437))
    SendRawToCaller(visit, platform::Cp437TextToUtf8(cp437));
  else
    SendRawToCaller(visit, cp437);
}

void SendRawToCaller(VisitState& visit, std::string_view bytes) {
  std::int32_t held_since = -1;
  if (bytes.empty()) visit.Kit().Flush();
  while ((!bytes.empty() || visit.Kit().OutputPending()) && !visit.console.CallerOutputDropped) {
    const std::size_t taken = visit.Kit().SendText(bytes);
    bytes.remove_prefix(std::min(taken, bytes.size()));
    AnswerCarrierLossEvent(visit);
    if (bytes.empty() && !visit.Kit().OutputPending()) return;
    // The caller holds the output back. Keep it for them, but the guard goes on meanwhile.
    const std::int32_t now = SteadySeconds(visit.WallClock());
    if (taken > 0 || held_since < 0) held_since = now;
    const std::int32_t held = now - held_since;
    if (visit.hooks.output_held && !visit.hooks.output_held(visit, held)) {
      visit.console.CallerOutputDropped = true;
      visit.Kit().PurgeOutput();
    }
  }
}

void FlushCallerOutput(VisitState& visit) { SendRawToCaller(visit, {}); }

// A window of 23 rows leaves the bottom row of a 24-row screen for the step that scrolls it. A
// taller caller's window is likewise their height less one, so that a door, and the pager above
// all, may use every row they have; on 24 rows or fewer it stays rows 1-23 as every screen was
// drawn for. (A fixed 23 rows on a taller screen loses the lines scrolled away above it.)
int TextWindowRows(const VisitState& visit) {
  if (visit.caller.LocalMode || visit.console.CallerRows <= platform::kTextRows + 1) return platform::kTextRows;
  return std::min(visit.console.CallerRows - 1, platform::kMaxTextRows);
}

std::size_t TextCells(const VisitState& visit, std::string_view text) {
  if (visit.console.Utf8Caller && !visit.caller.LocalMode) return platform::Utf8TextCells(text);
  return platform::IsAscii(text) ? text.size() : platform::Utf8TextToCp437(text).size();
}

void WriteConsoleDevice(VisitState& visit, std::int16_t row, std::int16_t col, std::string_view text) {
  visit.Console().Locate(row, col);
  if (platform::IsAscii(text))
    visit.Console().WriteDevice(text);
  else
    visit.Console().WriteDevice(platform::Utf8TextToCp437(text));
}

namespace {
// The text window scrolls by one: the line break went below its last row, and one more from the
// terminal's real bottom row scrolls everything up, then the cursor goes back to the row under
// the window, where it is when the window is the screen less one row.
std::string ScrollCallerScreen(VisitState& visit) {
  const int bottom = visit.console.CallerRows, window = TextWindowRows(visit);
  if (bottom <= window + 1) return visit.console.CrLf;
  const std::string below = "\x1b[" + std::to_string(window + 1) + ";1H";
  return "\x1b[" + std::to_string(bottom) + ";1H" + visit.console.CrLf + below;
}
}  // namespace

void NewLines(VisitState& visit, std::int16_t count) {
  if (count < 1) return;
  const int window = TextWindowRows(visit);
  for (int i = 0; i < count; ++i) {
    if (!visit.caller.LocalMode) SendToCaller(visit, visit.console.CrLf);
    if (visit.caller.LocalDisplay) visit.Console().NewLine();
    ++visit.console.CursorRow;
    if (visit.console.CursorRow > window) {
      // The caller's screen scrolls here; a lone CR answer already moved it down a line. The
      // extra line break is for the positioning that follows on an ANSI terminal, which writes
      // on the window's last row: a terminal without ANSI prints where its cursor is, so one line
      // break a line is all it takes, or its text comes double-spaced.
      if (visit.console.InputLine != "\r" && !visit.caller.LocalMode && visit.caller.AnsiMode)
        SendToCaller(visit, ScrollCallerScreen(visit));
      visit.console.CursorRow = static_cast<std::int16_t>(window);
    }
  }
  visit.console.CursorCol = 1;
}

void ClearScreen(VisitState& visit, std::int16_t background) {
  visit.console.CursorRow = 1;
  visit.console.CursorCol = 1;
  int bg = background;
  if (bg >= 32) bg = 0;
  else if (bg >= 24) bg -= 24;
  else if (bg >= 16) bg -= 16;
  else if (bg >= 8) bg -= 8;
  std::string clear = MakeColourSequences(visit, 15, static_cast<std::int16_t>(bg)).Whole() + "\x1b[2J";
  // Only some terminals home the cursor on a clear; every screen is drawn from row 1.
  if (!visit.caller.LocalMode) SendToCaller(visit, visit.caller.AnsiMode ? clear + "\x1b[H" : std::string("\f"));
  if (visit.caller.LocalDisplay) {
    visit.Console().Locate(1, 1);
    if (visit.caller.AnsiMode)
      visit.Console().WriteDevice(clear + "\r\n");
    else
      visit.Console().ClearWindow();
    UpdateStatusLine(visit);
  }
}

}  // namespace tessera::detail
