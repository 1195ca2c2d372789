/*
 * Asks the caller's terminal for its cursor position to learn whether it understands ANSI, and
 * empties input waiting from the line, the keyboard or both.
 */
#include "framework/core/terminal_detect.h"

#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "platform/dos_services.h"

void DetectTerminal() {
  if (Session.LocalMode == 1) {
    Session.AnsiMode = kOn;
    return;
  }
  // With no answer in two tries of two seconds each, AnsiMode keeps its earlier value.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A "[" typed earlier would otherwise pass for the answer.
    Kit().PurgeInput();
    SendToCaller("\x1b[6n");
    platform::DelaySeconds(2);
    while (Kit().ByteWaiting()) {
      // Any "[" counts: the answer is ESC [ row ; col R.
      if (Kit().ReadByte() == '[') {
        Session.AnsiMode = kOn;
        Kit().PurgeInput();
        return;
      }
    }
    AnswerCarrierLossEvent();
  }
}

void FlushInput(std::int16_t which) {
  if (which == 1) {
    Kit().PurgeInput();
  } else if (which == 2) {
    platform::FlushKeyboard();
  } else {
    Kit().PurgeInput();
    platform::FlushKeyboard();
  }
}
