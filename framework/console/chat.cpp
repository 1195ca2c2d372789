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

void SysopChat(VisitState& visit) {
  const bool saved_display = visit.caller.LocalDisplay;
  visit.caller.LocalDisplay = true;
  const InterruptedAnswer saved = SaveInterruptedAnswer(visit);

  ClearScreen(visit, 0);
  ColourWrite(visit, "Sysop CHAT active at " + HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  const int start = MinuteOfDay();
  visit.console.ChatActive = true;
  visit.console.CursorRow = 3;
  visit.console.CursorCol = 1;
  visit.console.InputLine.clear();
  for (;;) {
    Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
    if (visit.console.InputLine == "\x1b") break;
    PromptedInput(visit, 0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
  }
  visit.console.InputLine.clear();
  NewLines(visit, 2);
  ColourWrite(visit, "Sysop CHAT ended at " + HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  // A chat across midnight still credits its minutes.
  int minutes = MinutesSince(start);
  GiveSysopMinutes(visit, minutes);
  RedrawStatusLine(visit);

  visit.console.ChatActive = false;
  visit.caller.LocalDisplay = saved_display;
  if (!saved_display) {
    Console().SetColour(7, 0);
    Console().SetWindow(1, Console().Rows());
    Console().ClearWindow();
  }
  ResumeInterruptedAnswer(visit, saved);
}

}  // namespace tessera::detail
