#include "framework/console/chat.h"

#include <string>

#include "framework/console/prompted_input.h"
#include "framework/console/status_line.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/output/screen_file.h"

namespace {
std::string HourMinute() { return WallClock().TimeText().substr(0, 5); }
int MinuteOfDay() {
  std::string t = WallClock().TimeText();
  return std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2));
}
}  // namespace

void SysopChat() {
  const std::int16_t saved_display = Session.LocalDisplay;
  Session.LocalDisplay = kOn;
  SaveScreen(Session.ScreenSaveBuffer, 0, 1);
  const auto saved_screen = Session.ScreenSaveBuffer;
  const std::int16_t saved_row = Session.CursorRow, saved_col = Session.CursorCol;
  const std::string saved_input = Session.InputLine;

  ClearScreen(0);
  ColourWrite("Sysop CHAT active at " + HourMinute(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  const int start = MinuteOfDay();
  Session.ChatActive = 1;
  Session.CursorRow = 3;
  Session.CursorCol = 1;
  Session.InputLine.clear();
  for (;;) {
    Console().Locate(Session.CursorRow, Session.CursorCol);
    if (Session.InputLine == "\x1b") break;
    PromptedInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
  }
  Session.InputLine.clear();
  NewLines(2);
  ColourWrite("Sysop CHAT ended at " + HourMinute(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  int minutes = MinuteOfDay() - start;
  // A chat across midnight still credits its minutes.
  if (minutes < 0) minutes += 1440;
  Session.SysopTimeAdjust = static_cast<std::int16_t>(Session.SysopTimeAdjust - minutes);
  UpdateStatusLine();

  Session.ChatActive = 0;
  Session.LocalDisplay = saved_display;
  if (saved_display == kOff) {
    Console().SetColour(7, 0);
    Console().SetWindow(1, 25);
    Console().ClearWindow();
  }
  PressEnter();
  RepaintScreen(saved_screen);
  Session.CursorRow = saved_row;
  Session.CursorCol = saved_col;
  ColourWrite("", 15, 0, 0, 0, Session.CursorRow, Session.CursorCol, 0, 0, 0, 0);
  Session.InputLine = saved_input;
}
