#include "framework/console/dos_shell.h"

#include <cstdlib>

#include "framework/console/prompted_input.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/platform_access.h"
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
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

void DosShell(VisitState& visit) {
  const InterruptedAnswer saved = SaveInterruptedAnswer(visit);

  NewLines(visit, 1);
  ColourWrite(visit, "Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  NewLines(visit, 1);

  // The caller hears of the shell while it runs, not when it is over.
  platform::ShowWhatWasWritten();
  auto& console = Console();
  console.SetWindow(1, console.Rows());
  console.ClearWindow();
  platform::RunInteractive(CommandInterpreter(), console.Output());
  console.ClearWindow();
  console.Redraw();

  visit.clock.LastActivityTime = SteadySeconds();
  ClearScreen(visit, 0);
  NewLines(visit, 2);
  ColourWrite(visit, "I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
  ResumeInterruptedAnswer(visit, saved);
}

}  // namespace tessera::detail
