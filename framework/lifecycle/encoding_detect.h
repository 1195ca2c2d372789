// Does the caller's terminal decode UTF-8? It is asked by drawing one two-byte character and
// asking where the cursor went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/session_record.h"

namespace tessera::detail {

struct CursorReport {
  int row = 0, col = 0;
};
// Every whole cursor-position answer in the bytes, in order.
std::vector<CursorReport> ReadCursorReports(std::string_view bytes);

// Where a cursor-position answer (ESC [ row ; col R) in the bytes puts the cursor; false when the
// bytes hold no whole answer.
bool ReadCursorReport(std::string_view bytes, int& row, int& col);

// Reads the caller's line until `count` whole cursor-position answers have come, or wait_ms has
// passed, or carrier is gone; gives all that came.
std::string AwaitCursorReports(VisitState& visit, std::int64_t wait_ms, std::size_t count);

// Sets visit.console.Utf8Caller for an ANSI caller, unless the command line decided it. Row and col are
// where the terminal last said its cursor was (0 when it did not say). What the probe drew is
// blanked again and the cursor put back. The caller's screen size is asked for in the same round
// trip (visit.console.CallerRows, CallerCols), with the probe or without it.
void DetectCallerEncoding(VisitState& visit, int row, int col);

}  // namespace tessera::detail
