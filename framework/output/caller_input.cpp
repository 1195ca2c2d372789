#include "framework/output/caller_input.h"

#include <algorithm>

#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "framework/output/status_line.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/serial_kit.h"

namespace tessera::detail {

namespace {
// Bytes looked at per call at most, so a flood of bytes that make no key cannot hold the door.
constexpr std::size_t kKeyBytesPerRead = 256;

}  // namespace

void TakeCallerWindowReport(VisitState& visit) {
  auto [cols, rows] = visit.Kit().ReportedWindow();
  if (cols == 0 || rows == 0) cols = visit.console.CallerKeys.ReportedWidth(), rows = visit.console.CallerKeys.ReportedHeight();
  if (cols > 0 && rows > 0) SetCallerScreen(visit, rows, cols);
}

void SetCallerScreen(VisitState& visit, int rows, int cols) {
  const int before = TextWindowRows(visit);
  visit.console.CallerRows = static_cast<std::int16_t>(std::clamp(rows, 1, 9999));
  visit.console.CallerCols = static_cast<std::int16_t>(std::clamp(cols, 1, 9999));
  const int window = TextWindowRows(visit);
  if (window == before) return;
  if (visit.console.CursorRow > window) visit.console.CursorRow = static_cast<std::int16_t>(window);
  // The sysop's copy of the caller's screen grows and shrinks with it.
  visit.Console().SetTextRows(window);
  UpdateStatusLine(visit);
}

std::string ReadCallerKey(VisitState& visit) {
  // Only as many bytes as finish one key are taken; the rest wait in the kit. A key's bytes are
  // timed on the steady clock: the time of day starts again at midnight and can be set back.
  const std::int64_t now = visit.WallClock().SteadyMilliseconds();
  for (std::size_t taken = 0;; ++taken) {
    std::string key = visit.console.CallerKeys.TakeKey(now);
    if (!key.empty() || taken >= kKeyBytesPerRead || !visit.Kit().ByteWaiting()) {
      // A resize comes with no key: a telnet client's report, or the line's own window.
      TakeCallerWindowReport(visit);
      return key;
    }
    const char byte = static_cast<char>(visit.Kit().ReadByte());
    visit.console.CallerKeys.Feed(std::string_view(&byte, 1), visit.console.Utf8Caller, now);
  }
}

std::uint8_t ReadCallerByte(VisitState& visit) {
  const std::string key = ReadCallerKey(visit);
  return key.size() == 1 ? static_cast<std::uint8_t>(key[0]) : 0;
}

std::int64_t CallerKeySettlesIn(VisitState& visit) { return visit.console.CallerKeys.SettlesIn(visit.WallClock().SteadyMilliseconds()); }

void PurgeCallerInput(VisitState& visit) {
  visit.Kit().PurgeInput();
  visit.console.CallerKeys.Reset();
}

}  // namespace tessera::detail
