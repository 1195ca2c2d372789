#include "framework/lifecycle/start_door.h"

#include <algorithm>
#include <cstdlib>

#include "framework/output/status_line.h"
#include "framework/lifecycle/watch_offer.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/end_door.h"
#include "framework/core/error_trap.h"
#include "framework/core/number_text.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_lines.h"
#include "platform/machine/dos_services.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"

namespace tessera::detail {

namespace {

// The token in any letter case: the path keeps the spelling it was written in.
void ReplaceToken(std::string& path, const std::string& token, const char* variable) {
  auto pos = Upper(path).find(token);
  if (pos == std::string::npos) return;
  const char* value = std::getenv(variable);
  path.replace(pos, token.size(), value ? value : "");
}

void SetLocalRunValues(VisitState& visit) {
  visit.caller.UserName = visit.caller.UserFirstName = "SysOp";
  visit.caller.MinutesLeft = 999;
  visit.caller.TimesOn = 1;
  visit.caller.BbsName = "Local";
  visit.caller.ComPort = 1;
  visit.caller.LocalMode = true;
  visit.caller.NodeNumber = 1;
  visit.caller.LocalDisplay = true;
  visit.caller.CallTime = HourMinuteText(visit.WallClock());
  visit.caller.CallTimeMinutes = HourMinuteToMinutes(visit.caller.CallTime);
  std::string date = visit.WallClock().DateText();  // MM-DD-YYYY
  visit.caller.LastDateCalled = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  visit.caller.BaudText = visit.caller.DteRateText = "LOCAL";
  visit.caller.AnsiMode = visit.caller.GraphicsCapable = true;
}

[[noreturn]] void ConfigurationError(VisitState& visit) {
  auto& console = visit.Console();
  console.Bell();
  console.NewLine();
  std::string logged;
  for (const char* line : {"Configuration error!  You must specify the path to one of the following:",
                           "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                           "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"}) {
    console.Print(line);
    console.NewLine();
    logged += (logged.empty() ? "" : " ") + std::string(line);
  }
  // Under /FD nobody may be watching the console: the log is where the sysop finds out.
  LogStartupText(visit, logged);
  platform::DelaySeconds(visit.os, 3);
  throw DoorExit{1};
}

// A DOOR32.SYS handle that is no connection of the host's ends the door before anything is
// shown: there is nobody to show it to, and the sysop learns which line of which file is wrong.
void RefuseUnusableHandle(VisitState& visit) {
  const std::string problem = visit.Kit().PortProblem();
  if (problem.empty()) return;
  const std::string text =
      "DOOR32.SYS line 2: " + problem + "; add /FD if the caller is on standard input and output";
  visit.clock.VisitEnding = true;
  visit.clock.ExitStatus = 1;  // no visit was made: the host's entry is wrong
  ErrorBanner(visit, text);
  LogStartupText(visit, text);
  EndDoor(visit, Farewell::No);
}

// A host's local logon (DOOR.SYS "COM0:", DOOR32.SYS comm type 0) with no console to show it: a
// visit nobody sees would keep a caller who is on standard input and output waiting for the
// answer limit. Nothing is shown or written back; the sysop is told the fix.
[[noreturn]] void RefuseUnseenLocalLogon(VisitState& visit) {
  LogStartupText(visit,
                 "a local logon, and no console to show it: add /FD to the command line when the caller is on "
                 "standard input and output");
  throw DoorExit{1};
}

void ReadDropFile(VisitState& visit, const std::vector<std::string>& config) {
  const DropFileFormat* format = FormatOfPath(Upper(visit.setup.DropFilePath));
  if (format == nullptr) ConfigurationError(visit);
  try {
    ReadTellingSysop(visit, [&] { format->read(visit.caller, visit.setup.DropFilePath, config); });
  } catch (const UnreadableCompanion& unreadable) {
    visit.Console().Bell();
    visit.Console().Print(unreadable.text);
    LogStartupText(visit, unreadable.text);
    visit.Console().NewLine();
    platform::DelaySecondsOrKey(visit.os, 4);
    throw DoorExit{1};
  }
}

}  // namespace

void ReadStartFiles(VisitState& visit, const CommandLineOptions& options) {
  visit.caller.SysopTimeAdjust = 0;
  visit.console.CrLf = "\r\n";
  visit.clock.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay(visit.WallClock()));
  visit.clock.DoorStartSteady = SteadySeconds(visit.WallClock()) - SecondsOfDay(visit.WallClock()) % 60;
  visit.clock.LastActivityTime = SteadySeconds(visit.WallClock());
  visit.console.CursorRow = visit.console.CursorCol = 1;

  visit.setup.LocalRun = options.local;
  // Tried as typed first; only a name missing so is looked for in other letter cases.
  visit.setup.ConfigPath = options.config_as_typed.empty() ? options.config_path : options.config_as_typed;
  if (options.irq_given) visit.setup.ComIrq = IrqNumber(options);
  if (options.fossil || options.telnet) visit.setup.UseFossil = true;
  if (options.telnet) visit.caller.TelnetLine = true;
  visit.caller.StandardIoLine = visit.setup.UseFossil;
  if (options.utf8 || options.cp437) {
    visit.setup.EncodingForced = true;
    visit.console.Utf8Caller = options.utf8;
  }

  std::vector<std::string> config;
  if (options.local) {
    SetLocalRunValues(visit);
  } else {
    visit.setup.ConfigPath = TrimBlanks(visit.setup.ConfigPath);
    if (visit.setup.ConfigPath.empty()) {
      const char* text = "No Configuration file has been specified!";
      ErrorBanner(visit, text);
      LogStartupText(visit, text);
      platform::DelaySeconds(visit.os, 3);
      throw DoorExit{1};
    }
    if (FormatOfOwnName(Upper(visit.setup.ConfigPath)) != nullptr) {
      // Hosts put the node's drop file on the command line ({node}, %N, %f): named as line 1
      // of a configuration file would name it, it is the drop file, and one door entry serves
      // every node. The BBS's and sysop's names are then the drop file's, if it has them.
      visit.setup.DropFilePath = visit.setup.ConfigPath;
    } else {
      // A sysop's editor may end lines with CR LF, LF or CR alike.
      config = platform::ReadTextLines(visit.setup.ConfigPath).lines;
      if (config.size() < 4) throw DoorError{errnum::kInputPastEnd};
      std::string path = TrimBlanks(config[0]);
      ReplaceToken(path, "%PCBDRIVE%", "PCBDRIVE");
      ReplaceToken(path, "%PCBDIR%", "PCBDIR");
      ReplaceToken(path, "%PCBNODE%", "PCBNODE");
      ReplaceToken(path, "%WCNODEID%", "WCNODEID");
      visit.setup.DropFilePath = path;
      visit.caller.BbsName = TrimBlanks(config[1]);
      visit.caller.SysopFirstName = TrimBlanks(config[2]);
      visit.caller.SysopLastName = TrimBlanks(config[3]);
      visit.caller.SysopFullName = visit.caller.SysopFirstName + " " + visit.caller.SysopLastName;
    }
    ReadDropFile(visit, config);
  }
  // With /FD or /TELNET standard input and output are the caller's line, and only /TELNET makes
  // it telnet, whatever connection a DOOR32.SYS names.
  if (visit.setup.UseFossil) {
    visit.caller.LineDescriptor.reset();
    visit.caller.TelnetLine = options.telnet;
  }

  if (visit.caller.UserFirstName.empty()) {
    auto blank = visit.caller.UserName.find(' ');
    if (blank != std::string::npos) visit.caller.UserFirstName = visit.caller.UserName.substr(0, blank);
  }
  visit.caller.LocalMode = visit.caller.BaudText == "LOCAL";
  // With /FD standard input and output are the caller's line, always: a local logon there is
  // played to whoever is on it, as to a caller, and never given the sysop's console or keys.
  if (visit.caller.LocalMode && visit.setup.UseFossil) visit.caller.LocalMode = false;
}

void StartDoor(VisitState& visit, const CommandLineOptions& options) {
  ReadStartFiles(visit, options);
  if (visit.caller.LocalMode && !options.local && visit.os.local_logon != nullptr && !visit.os.local_logon())
    RefuseUnseenLocalLogon(visit);
  OfferNodeToWatchers(visit);
  UpdateStatusLine(visit);
  visit.console.CursorRow = static_cast<std::int16_t>(std::min(visit.Console().Screen().Row(), platform::kTextRows));
  visit.console.CursorCol = static_cast<std::int16_t>(visit.Console().Screen().Col());
  if (visit.caller.LocalMode) return;

  OpenCallerPort(visit);
  if (visit.caller.LineDescriptor) RefuseUnusableHandle(visit);
  visit.Kit().EnableCarrierLossEvent(true);
}

}  // namespace tessera::detail
