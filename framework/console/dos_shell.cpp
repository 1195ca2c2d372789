#include "framework/console/dos_shell.h"

#include <cstdlib>

#include "framework/console/prompted_input.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_guard.h"
#include "framework/core/session_record.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/output/screen_file.h"
#include "platform/sysop_terminal.h"

std::string CommandInterpreter() {
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

void DosShell() {
  SaveScreen(Session.ScreenSaveBuffer, 0, 1);
  const auto saved_screen = Session.ScreenSaveBuffer;
  const std::int16_t saved_row = Session.CursorRow, saved_col = Session.CursorCol;
  const std::string saved_input = Session.InputLine;

  NewLines(1);
  ColourWrite("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  NewLines(1);

  auto& console = Console();
  console.SetWindow(1, 25);
  console.ClearWindow();
  platform::RunInteractive(CommandInterpreter(), console.Output());
  console.ClearWindow();
  console.Redraw();

  Session.LastActivityTime = SecondsOfDay();
  ClearScreen(0);
  NewLines(2);
  ColourWrite("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
  PressEnter();
  RepaintScreen(saved_screen);
  Session.CursorRow = saved_row;
  Session.CursorCol = saved_col;
  ColourWrite("", 15, 0, 0, 0, Session.CursorRow, Session.CursorCol, 0, 0, 0, 0);
  Session.InputLine = saved_input;
}
