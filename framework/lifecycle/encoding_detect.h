// Does the caller's terminal decode UTF-8? It is asked by drawing one two-byte character and
// asking where the cursor went.
#pragma once

#include <string_view>

// Where a cursor-position answer (ESC [ row ; col R) in the bytes puts the cursor; false when the
// bytes hold no whole answer.
bool ReadCursorReport(std::string_view bytes, int& row, int& col);

// Sets Session.Utf8Caller for an ANSI caller, unless the command line decided it. Row and col are
// where the terminal last said its cursor was (0 when it did not say). What the probe drew is
// blanked again and the cursor put back.
void DetectCallerEncoding(int row, int col);
