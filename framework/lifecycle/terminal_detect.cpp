#include "framework/lifecycle/terminal_detect.h"

#include <string>

#include "framework/lifecycle/encoding_detect.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

void DetectTerminal() {
  if (CurrentVisit().caller.LocalMode == 1) {
    CurrentVisit().caller.AnsiMode = kOn;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    PurgeCallerInput();
    SendToCaller("\x1b[6n");
    // The whole answer ends the wait; without one it lasts the full time, and then any "[" that
    // came still counts.
    const std::string answer = AwaitCursorReports(platform::DelayUnitsToMilliseconds(2), 1);
    // Any "[" counts: the answer is ESC [ row ; col R.
    if (answer.find('[') != std::string::npos) {
      CurrentVisit().caller.AnsiMode = kOn;
      int row = 0, col = 0;
      if (!ReadCursorReport(answer, row, col)) row = col = 0;
      PurgeCallerInput();
      DetectCallerEncoding(row, col);
      return;
    }
    AnswerCarrierLossEvent();
  }
}

void FlushInput(PendingKeys which) {
  if (which != PendingKeys::Sysop) PurgeCallerInput();
  if (which != PendingKeys::Caller) platform::FlushKeyboard();
}

}  // namespace tessera::detail
