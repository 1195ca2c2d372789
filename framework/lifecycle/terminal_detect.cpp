#include "framework/lifecycle/terminal_detect.h"

#include <string>

#include "framework/lifecycle/encoding_detect.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "platform/dos_services.h"

namespace {
// A line that never stops sending cannot hold detection here; an answer is a dozen bytes.
constexpr std::size_t kMaxAnswer = 256;
}  // namespace

void DetectTerminal() {
  if (Session.LocalMode == 1) {
    Session.AnsiMode = kOn;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    PurgeCallerInput();
    SendToCaller("\x1b[6n");
    platform::DelaySeconds(2);
    std::string answer;
    while (answer.size() < kMaxAnswer && Kit().ByteWaiting()) answer += static_cast<char>(Kit().ReadByte());
    // Any "[" counts: the answer is ESC [ row ; col R.
    if (answer.find('[') != std::string::npos) {
      Session.AnsiMode = kOn;
      int row = 0, col = 0;
      if (!ReadCursorReport(answer, row, col)) row = col = 0;
      PurgeCallerInput();
      DetectCallerEncoding(row, col);
      return;
    }
    AnswerCarrierLossEvent();
  }
}

void FlushInput(std::int16_t which) {
  if (which == 1) {
    PurgeCallerInput();
  } else if (which == 2) {
    platform::FlushKeyboard();
  } else {
    PurgeCallerInput();
    platform::FlushKeyboard();
  }
}
