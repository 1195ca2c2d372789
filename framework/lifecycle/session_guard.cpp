#include "framework/lifecycle/session_guard.h"

#include <string>

#include "framework/core/visit_clock.h"
#include "framework/lifecycle/end_door.h"
#include "framework/lifecycle/wake_schedule.h"
#include "framework/core/error_trap.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

namespace {

// Once the visit is ending, output the caller holds back gets this long to move before it is
// dropped: the drop file must still be written back and the node freed.
constexpr std::int32_t kEndingHoldSeconds = 5;

// Idle time on the steady clock: neither midnight nor a step of the time of day is idle time.
std::int32_t IdleSeconds(VisitState& visit, std::int32_t& last_activity) {
  if (last_activity <= 0) last_activity = SteadySeconds(visit.WallClock());
  std::int32_t idle = SteadySecondsSince(visit.WallClock(), last_activity);
  if (visit.clock.InactivityTimeout < 60) visit.clock.InactivityTimeout = 300;
  return idle;
}

// The inactivity limit and the time limit, each of which ends the visit with the farewell.
void EndPastLimits(VisitState& visit, std::int32_t idle) {
  if (idle > visit.clock.InactivityTimeout) {
    visit.clock.VisitEnding = true;
    NewLines(visit, 2);
    std::string message = "Keyboard timeout after " + std::to_string(visit.clock.InactivityTimeout / 60) + "." +
                          std::to_string((visit.clock.InactivityTimeout % 60) * 100 / 60) + " minutes . . .";
    ColourWrite(visit, message, {.foreground = 12, .beep = true, .new_line = true, .centre = true});
    platform::DelaySeconds(visit.os, 3);
    EndDoor(visit, Farewell::Yes);
  }
  if (MinutesRemainingNow(visit) < 2) {
    visit.clock.VisitEnding = true;
    NewLines(visit, 1);
    ColourWrite(visit, "Sorry, but your time has expired!",
                {.foreground = 12, .beep = true, .new_line = true, .centre = true});
    EndDoor(visit, Farewell::Yes);
  }
}

}  // namespace

void OpenCallerPort(VisitState& visit) {
  visit.Kit().UseConnection(visit.caller.LineDescriptor, visit.caller.TelnetLine);
  if (visit.setup.UseFossil) {
    // Standard input and output are the caller's line whatever port the drop file names; a
    // local logon's port 0 must still open it.
    const std::int16_t port = visit.caller.ComPort < 1 ? std::int16_t{1} : visit.caller.ComPort;
    visit.Kit().OpenPort(port, visit.setup.FossilInitResult, {}, true);
    if (visit.setup.FossilInitResult != platform::kFossilReady) {
      visit.clock.VisitEnding = true;
      ClearScreen(visit, 0);
      const char* text = "Fossil driver not initialized!";
      ColourWrite(visit, text,
                  {.foreground = 12, .blink = true, .row = 10, .column = 1, .new_line = true, .centre = true});
      visit.clock.ExitStatus = 1;
      LogStartupText(visit, text);
      platform::DelaySeconds(visit.os, 5);
      EndDoor(visit, Farewell::Yes);
    }
  } else {
    visit.Kit().OpenPort(visit.caller.ComPort, visit.setup.ComIrq, {}, false);
  }
}

void GuardSession(VisitState& visit, std::int32_t& last_activity) {
  std::int32_t idle = IdleSeconds(visit, last_activity);
  EndPastLimits(visit, idle);
  visit.Console().Locate(visit.console.CursorRow, visit.console.CursorCol);

  if (!PortRefreshDue(visit, idle)) return;
  // Closing and opening the line again clears a port a modem or driver has wedged. The line
  // keeps the door's mode across it: the host's settings would echo the caller's keys and make
  // a Ctrl-C a signal that kills the door.
  visit.Kit().EnableCarrierLossEvent(false);
  visit.Kit().ClosePortForReopen();
  platform::DelaySeconds(visit.os, 2);
  OpenCallerPort(visit);
  if (!visit.Kit().CarrierGone()) {
    visit.Kit().EnableCarrierLossEvent(true);
    return;
  }
  HandleCarrierLoss(visit);
}

void EndWhenNobodyIsLeft(VisitState& visit) {
  if (!visit.caller.LocalMode && visit.Kit().CarrierGone()) HandleCarrierLoss(visit);
  // Without a caller the sysop's terminal is the line: when it hangs up, nobody is left.
  if (visit.caller.LocalMode && visit.LocalKeyboard().Gone()) HandleCarrierLoss(visit);
}

bool GuardHeldOutput(VisitState& visit, std::int32_t held_seconds) {
  if (visit.clock.VisitEnding) return held_seconds < kEndingHoldSeconds;
  EndWhenNobodyIsLeft(visit);
  EndPastLimits(visit, IdleSeconds(visit, visit.clock.LastActivityTime));
  return true;
}

void HandleCarrierLoss(VisitState& visit) {
  visit.clock.VisitEnding = true;
  visit.Kit().EnableCarrierLossEvent(false);
  const std::string problem = visit.Kit().PortProblem();
  if (!problem.empty()) {
    visit.clock.ExitStatus = 1;  // a line that never opened: nobody called
    LogStartupText(visit, problem);
  }
  // The screen is for whoever looks at the console now: from here the door waits for nothing
  // more (a line that hung up delays no error), so no watcher can come to see it later, and a
  // console nobody looks at is left as it is. A line that never opened is shown all the same: its
  // problem is the sysop's to read, and a write-back error there still waits before the end.
  if (visit.caller.LocalDisplay && (visit.Console().Output().Attached() || !problem.empty())) {
    ClearScreen(visit, 0);
    auto& console = visit.Console();
    console.Locate(10, 20);
    console.SetColour(12, 0);
    console.Print("Carrier lost ...");
    console.SetColour(11, 0);
    console.Print(" Loading " + visit.caller.BbsName);
    console.NewLine();
    // A port that never opened looks like a lost carrier; say which device it was.
    if (!problem.empty()) {
      console.Locate(12, 20);
      console.SetColour(15, 0);
      console.Print(problem);
      console.NewLine();
    }
  }
  EndDoor(visit, Farewell::No);
}

}  // namespace tessera::detail
