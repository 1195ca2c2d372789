#include "framework/lifecycle/terminal_detect.h"

#include <string>

#include "framework/lifecycle/encoding_detect.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

void DetectTerminal(VisitState& visit) {
  visit.console.TerminalDetected = true;
  if (visit.caller.LocalMode) {
    visit.caller.AnsiMode = true;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    PurgeCallerInput(visit);
    SendToCaller(visit, "\x1b[6n");
    // The whole answer ends the wait; without one it lasts the full time, and then any "[" that
    // came still counts.
    const std::string answer = AwaitCursorReports(visit, platform::DelayUnitsToMilliseconds(2), 1);
    // Any "[" counts: the answer is ESC [ row ; col R.
    if (answer.find('[') != std::string::npos) {
      visit.caller.AnsiMode = true;
      int row = 0, col = 0;
      if (!ReadCursorReport(answer, row, col)) row = col = 0;
      PurgeCallerInput(visit);
      DetectCallerEncoding(visit, row, col);
      return;
    }
    AnswerCarrierLossEvent(visit);
  }
}

void FlushInput(VisitState& visit, PendingKeys which) {
  if (which != PendingKeys::Sysop) PurgeCallerInput(visit);
  if (which != PendingKeys::Caller && visit.os.keyboard != nullptr) platform::FlushKeyboard(visit.LocalKeyboard());
}

}  // namespace tessera::detail
