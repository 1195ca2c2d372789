#include "framework/lifecycle/end_door.h"

#include <algorithm>
#include <cmath>

#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/core/visit_clock.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/machine/dos_services.h"
#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/control_text.h"

namespace tessera::detail {

namespace {

// Blanks that centre t on a line of a terminal that cannot be positioned.
std::string CentringPad(const std::string& text) {
  // The door's name is UTF-8: its width is its characters.
  const std::size_t width = std::min<std::size_t>(platform::CharacterCount(text), platform::kScreenCols - 2);
  double pad = std::nearbyint((double{platform::kScreenCols} - static_cast<double>(width)) / 2.0);
  return std::string(static_cast<std::size_t>(pad), ' ');
}

void SayFarewell(VisitState& visit) {
  NewLines(visit, 1);
  std::string pad = CentringPad("Thank YOU FOR USING " + visit.setup.ProgramName);
  std::string thanks = "Thank you for using ^" + visit.setup.ProgramName + "^";
  if (visit.caller.AnsiMode)
    ColourWrite(visit, thanks, {.foreground = 14, .new_line = true, .centre = true, .markers = true});
  else
    ColourWrite(visit, pad + thanks, {.foreground = 14, .new_line = true, .markers = true});
  NewLines(visit, 1);
  std::string bbs = TrimBlanks(visit.caller.BbsName);
  pad = CentringPad("PLEASE WAIT WHILE " + bbs + " RELOADS.");
  std::string reload = "Please wait while |" + bbs + "| reloads.";
  if (visit.caller.AnsiMode)
    ColourWrite(visit, reload, {.foreground = 11, .centre = true, .markers = true});
  else
    ColourWrite(visit, pad + reload, {.foreground = 11, .markers = true});
  ColourWrite(visit, " ", {.new_line = true});
}

void WriteBack(VisitState& visit) {
  if (const DropFileFormat* format = FormatOfKind(visit.caller.DropFileKind)) {
    if (format->write == nullptr) return;
    TellWriteBack(visit, format->write(visit.caller, visit.setup.DropFilePath));
    return;
  }
  visit.clock.ExitStatus = 1;
  ErrorBanner(visit, "Error writing System File!!");
  LogStartupText(visit, "Error writing System File!!");
  if (!CallerHungUp(visit)) platform::DelaySeconds(visit.os, 4);
}

}  // namespace

void EndDoor(VisitState& visit, Farewell farewell) {
  // From here on a dropped or held line only cuts the farewell short; it must not start a
  // second end.
  visit.clock.VisitEnding = true;
  visit.Kit().EnableCarrierLossEvent(false);
  if (visit.setup.LocalRun) {
    visit.Console().NewLine();
    visit.Console().Print("Returning you to DOS");
    visit.Console().NewLine();
  } else {
    if (farewell == Farewell::Yes) SayFarewell(visit);
    // The minutes written back are the clock's at the end.
    visit.caller.MinutesUsed = MinutesUsedNow(visit);
    visit.caller.MinutesRemaining = MinutesRemainingNow(visit);
    WriteBack(visit);
  }
  // The host's next screen (and a client's own last words) must not carry the door's colours:
  // the terminal's attributes go back to its own as the last thing the door sends.
  if (!visit.caller.LocalMode && visit.caller.AnsiMode) SendToCaller(visit, "\x1b[0m");
  if (!visit.caller.LocalMode) visit.Kit().ClosePort();
  throw DoorExit{visit.clock.ExitStatus};
}

}  // namespace tessera::detail
