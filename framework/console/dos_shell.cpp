/*
 * Lends the local console to a command interpreter and then takes it back. The pending answer is
 * saved before anything is written, and the caller's notice is pushed out before the interpreter
 * starts. The answer is resumed last, once the screen is cleared and the return message written.
 */
#include "framework/console/dos_shell.h"

#include <cstdlib>

#include "framework/console/prompted_input.h"
#include "framework/console/sysop_keys.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/core/time_of_day.h"
#include "framework/core/session_record.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/console/screen_file.h"
#include "platform/console/sysop_terminal.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

std::string CommandInterpreter() {
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as unset: with COMSPEC empty and SHELL as /bin/bash, the
    // result is /bin/bash.
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

void DosShell(VisitState& visit) {
  const InterruptedAnswer saved = SaveInterruptedAnswer(visit);

  NewLines(visit, 1);
  ColourWrite(visit, "Sysop has exited to DOS ...", {.foreground = 12, .new_line = true});
  NewLines(visit, 1);

  // The caller hears of the shell while it runs, not when it is over.
  platform::ShowWhatWasWritten(visit.os);
  auto& console = visit.Console();
  console.SetWindow(1, console.Rows());
  console.ClearWindow();
  platform::RunInteractive(CommandInterpreter(), console.Output());
  console.ClearWindow();
  console.Redraw();

  // Restarts the inactivity count, so the time spent in the shell isn't held against the caller.
  visit.clock.LastActivityTime = SteadySeconds(visit.WallClock());
  ClearScreen(visit, 0);
  NewLines(visit, 2);
  ColourWrite(visit, "I'm back. Thanks for waiting!", {.foreground = 11, .new_line = true, .centre = true});
  ResumeInterruptedAnswer(visit, saved);
}

}  // namespace tessera::detail
