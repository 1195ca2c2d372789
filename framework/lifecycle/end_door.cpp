#include "framework/lifecycle/end_door.h"

#include <cmath>

#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/lifecycle/visit_clock.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

namespace {

// Blanks that centre t on a line of a terminal that cannot be positioned.
std::string CentringPad(std::string t) {
  if (t.size() > platform::kScreenCols - 2) t.resize(platform::kScreenCols - 2);
  double pad = std::nearbyint((double{platform::kScreenCols} - static_cast<double>(t.size())) / 2.0);
  return std::string(static_cast<std::size_t>(pad), ' ');
}

void SayFarewell() {
  NewLines(1);
  std::string pad = CentringPad("Thank YOU FOR USING " + CurrentVisit().setup.ProgramName);
  std::string thanks = "Thank you for using ^" + CurrentVisit().setup.ProgramName + "^";
  if (CurrentVisit().caller.AnsiMode == kOn)
    ColourWrite(thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  else
    ColourWrite(pad + thanks, 14, 0, 0, 0, 0, 0, 1, 0, 0, 1);
  NewLines(1);
  std::string bbs = TrimBlanks(CurrentVisit().caller.BbsName);
  pad = CentringPad("PLEASE WAIT WHILE " + bbs + " RELOADS.");
  std::string reload = "Please wait while |" + bbs + "| reloads.";
  if (CurrentVisit().caller.AnsiMode == kOn)
    ColourWrite(reload, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
  else
    ColourWrite(pad + reload, 11, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  ColourWrite(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void WriteBack() {
  if (const DropFileFormat* format = FormatOfKind(CurrentVisit().caller.DropFileKind)) {
    if (format->write) format->write(CurrentVisit().caller, CurrentVisit().setup.DropFilePath);
    return;
  }
  CurrentVisit().clock.ExitStatus = 1;
  ErrorBanner("Error writing System File!!");
  LogStartupText("Error writing System File!!");
  if (!CallerHungUp()) platform::DelaySeconds(4);
}

}  // namespace

void EndDoor(Farewell farewell) {
  // From here on a dropped or held line only cuts the farewell short; it must not start a
  // second end.
  CurrentVisit().clock.VisitEnding = true;
  Kit().EnableCarrierLossEvent(false);
  if (CurrentVisit().setup.LocalRun) {
    Console().NewLine();
    Console().Print("Returning you to DOS");
    Console().NewLine();
  } else {
    if (farewell == Farewell::Yes) SayFarewell();
    ComputeTimes();  // the minutes written back are the clock's at the end
    WriteBack();
  }
  if (CurrentVisit().caller.LocalMode == 0) Kit().ClosePort();
  throw DoorExit{CurrentVisit().clock.ExitStatus};
}

}  // namespace tessera::detail
