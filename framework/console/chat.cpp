#include "framework/console/chat.h"

#include <string>

#include "framework/console/prompted_input.h"
#include "framework/lifecycle/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/console/screen_file.h"

namespace tessera::detail {

void SysopChat() {
  const std::int16_t saved_display = CurrentVisit().caller.LocalDisplay;
  CurrentVisit().caller.LocalDisplay = kOn;
  const InterruptedAnswer saved = SaveInterruptedAnswer();

  ClearScreen(0);
  ColourWrite("Sysop CHAT active at " + HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  const int start = MinuteOfDay();
  CurrentVisit().console.ChatActive = 1;
  CurrentVisit().console.CursorRow = 3;
  CurrentVisit().console.CursorCol = 1;
  CurrentVisit().console.InputLine.clear();
  for (;;) {
    Console().Locate(CurrentVisit().console.CursorRow, CurrentVisit().console.CursorCol);
    if (CurrentVisit().console.InputLine == "\x1b") break;
    PromptedInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
  }
  CurrentVisit().console.InputLine.clear();
  NewLines(2);
  ColourWrite("Sysop CHAT ended at " + HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  // A chat across midnight still credits its minutes.
  int minutes = MinutesSince(start);
  GiveSysopMinutes(minutes);
  RedrawStatusLine();

  CurrentVisit().console.ChatActive = 0;
  CurrentVisit().caller.LocalDisplay = saved_display;
  if (saved_display == kOff) {
    Console().SetColour(7, 0);
    Console().SetWindow(1, 25);
    Console().ClearWindow();
  }
  ResumeInterruptedAnswer(saved);
}

}  // namespace tessera::detail
