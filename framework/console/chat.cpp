/*
 * Runs a chat as a series of input lines on a cleared screen, looping until the shared InputLine
 * holds a lone Esc. The interrupted answer is saved first and resumed last, because each chat line
 * is typed into that same InputLine. The minutes spent are credited before the display setting is
 * put back.
 */
#include "framework/console/chat.h"

#include <string>

#include "framework/console/prompted_input.h"
#include "framework/core/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/console/sysop_keys.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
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
  ColourWrite(visit, "Sysop CHAT active at " + HourMinuteText(visit.WallClock()), {.new_line = true});
  const int start = MinuteOfDay(visit.WallClock());
  visit.console.ChatActive = true;
  visit.console.CursorRow = 3;
  visit.console.CursorCol = 1;
  // An Esc left over here would end the loop before its first line.
  visit.console.InputLine.clear();
  for (;;) {
    visit.Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
    if (visit.console.InputLine == "\x1b") break;
    // With max_length 0 the editor skips its length tests, so return_when_full has no effect: a
    // line ends on Enter, or when the sysop key hook returns true.
    PromptedInput(visit, {.foreground = 11, .max_length = 0, .return_when_full = true, .echo_foreground = 10});
  }
  visit.console.InputLine.clear();
  NewLines(visit, 2);
  ColourWrite(visit, "Sysop CHAT ended at " + HourMinuteText(visit.WallClock()), {.new_line = true});
  // A chat across midnight still credits its minutes.
  int minutes = MinutesSince(visit.WallClock(), start);
  GiveSysopMinutes(visit, minutes);
  UpdateStatusLine(visit);

  visit.console.ChatActive = false;
  visit.caller.LocalDisplay = saved_display;
  // A console that was off before the chat is blanked over all its rows, so no chat text stays on
  // it.
  if (!saved_display) {
    visit.Console().SetColour(7, 0);
    visit.Console().SetWindow(1, visit.Console().Rows());
    visit.Console().ClearWindow();
  }
  ResumeInterruptedAnswer(visit, saved);
}

}  // namespace tessera::detail
