#include "framework/core/session_guard.h"

#include <string>

#include "framework/core/end_door.h"
#include "framework/core/error_trap.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/dos_services.h"

void OpenCallerPort() {
  Kit().UseConnection(Session.LineDescriptor, Session.TelnetLine != 0);
  if (Session.UseFossil == 1) {
    // Standard input and output are the caller's line whatever port the drop file names; a
    // local logon's port 0 must still open it.
    const std::int16_t port = Session.ComPort < 1 ? std::int16_t{1} : Session.ComPort;
    Kit().OpenPort(port, Session.FossilInitResult, 0, 0, 0, 3, 1);
    if (Session.FossilInitResult != platform::kFossilReady) {
      ClearScreen(0);
      const char* text = "Fossil driver not initialized!";
      ColourWrite(text, 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
      LogStartupText(text);
      platform::DelaySeconds(5);
      EndDoor("Y");
    }
  } else {
    Kit().OpenPort(Session.ComPort, Session.ComIrq, 0, 0, 0, 3, 0);
  }
}

void GuardSession(std::int32_t& last_activity) {
  if (last_activity <= 0) last_activity = SecondsOfDay();
  std::int32_t idle = SecondsOfDay() - last_activity;
  // The clock starts again at midnight; an idle spell across it is still idle time.
  if (idle < 0) idle += 86400;
  if (Session.InactivityTimeout < 60) Session.InactivityTimeout = 300;

  if (idle > Session.InactivityTimeout) {
    NewLines(2);
    std::string message = "Keyboard timeout after " + std::to_string(Session.InactivityTimeout / 60) + "." +
                          std::to_string((Session.InactivityTimeout % 60) * 100 / 60) + " minutes . . .";
    ColourWrite(message, 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    platform::DelaySeconds(3);
    EndDoor("Y");
  }
  if (Session.MinutesRemaining < 2) {
    NewLines(1);
    ColourWrite("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    EndDoor("Y");
  }
  Console().Locate(Session.CursorRow, Session.CursorCol);

  bool in_window = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  if (!in_window || !(Session.LocalMode == 0 || Session.BaudText != "LOCAL")) return;
  // Closing and opening the line again clears a port a modem or driver has wedged.
  Kit().EnableCarrierLossEvent(false);
  Kit().ClosePort();
  platform::DelaySeconds(2);
  OpenCallerPort();
  if (!Kit().CarrierGone()) {
    Kit().EnableCarrierLossEvent(true);
    return;
  }
  HandleCarrierLoss();
}

void HandleCarrierLoss() {
  Kit().EnableCarrierLossEvent(false);
  const std::string problem = Kit().PortProblem();
  if (!problem.empty()) LogStartupText(problem);
  if (Session.LocalDisplay == kOn) {
    ClearScreen(0);
    auto& console = Console();
    console.Locate(10, 20);
    console.SetColour(12, 0);
    console.Print("Carrier lost ...");
    console.SetColour(11, 0);
    console.Print(" Loading " + Session.BbsName);
    console.NewLine();
    // A port that never opened looks like a lost carrier; say which device it was.
    if (!problem.empty()) {
      console.Locate(12, 20);
      console.SetColour(15, 0);
      console.Print(problem);
      console.NewLine();
    }
  }
  EndDoor("N");
}
