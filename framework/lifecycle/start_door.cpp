#include "framework/lifecycle/start_door.h"

#include <algorithm>
#include <cstdlib>

#include "framework/lifecycle/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/lifecycle/watch_offer.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/end_door.h"
#include "framework/core/error_trap.h"
#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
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

void SetLocalRunValues() {
  CurrentVisit().caller.UserName = CurrentVisit().caller.UserFirstName = "SysOp";
  CurrentVisit().caller.MinutesLeft = 999;
  CurrentVisit().caller.TimesOn = 1;
  CurrentVisit().caller.BbsName = "Local";
  CurrentVisit().caller.ComPort = 1;
  CurrentVisit().caller.LocalMode = true;
  CurrentVisit().caller.NodeNumber = 1;
  CurrentVisit().caller.LocalDisplay = true;
  CurrentVisit().caller.CallTime = HourMinuteText();
  CurrentVisit().caller.CallTimeMinutes = HourMinuteToMinutes(CurrentVisit().caller.CallTime);
  std::string date = WallClock().DateText();  // MM-DD-YYYY
  CurrentVisit().caller.LastDateCalled = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  CurrentVisit().caller.BaudText = CurrentVisit().caller.DteRateText = "LOCAL";
  CurrentVisit().caller.AnsiMode = CurrentVisit().caller.GraphicsCapable = true;
}

[[noreturn]] void ConfigurationError() {
  auto& console = Console();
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
  LogStartupText(logged);
  platform::DelaySeconds(3);
  throw DoorExit{1};
}

// A DOOR32.SYS handle that is no connection of the host's ends the door before anything is
// shown: there is nobody to show it to, and the sysop learns which line of which file is wrong.
void RefuseUnusableHandle() {
  const std::string problem = Kit().PortProblem();
  if (problem.empty()) return;
  const std::string text =
      "DOOR32.SYS line 2: " + problem + "; add /FD if the caller is on standard input and output";
  CurrentVisit().clock.VisitEnding = true;
  CurrentVisit().clock.ExitStatus = 1;  // no visit was made: the host's entry is wrong
  ErrorBanner(text);
  LogStartupText(text);
  EndDoor(Farewell::No);
}

void ReadDropFile(const std::vector<std::string>& config) {
  const DropFileFormat* format = FormatOfPath(Upper(CurrentVisit().setup.DropFilePath));
  if (format == nullptr) ConfigurationError();
  format->read(CurrentVisit().caller, CurrentVisit().setup.DropFilePath, config);
}

}  // namespace

void ReadStartFiles(const CommandLineOptions& options) {
  CurrentVisit().caller.SysopTimeAdjust = 0;
  CurrentVisit().console.CrLf = "\r\n";
  CurrentVisit().clock.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay());
  CurrentVisit().clock.DoorStartSteady = SteadySeconds() - SecondsOfDay() % 60;
  CurrentVisit().clock.LastActivityTime = SteadySeconds();
  CurrentVisit().console.CursorRow = CurrentVisit().console.CursorCol = 1;

  CurrentVisit().setup.LocalRun = options.local;
  // Tried as typed first; only a name missing so is looked for in other letter cases.
  CurrentVisit().setup.ConfigPath = options.config_as_typed.empty() ? options.config_path : options.config_as_typed;
  if (options.irq_given) CurrentVisit().setup.ComIrq = IrqNumber(options);
  if (options.fossil || options.telnet) CurrentVisit().setup.UseFossil = true;
  if (options.telnet) CurrentVisit().caller.TelnetLine = true;
  if (options.utf8 || options.cp437) {
    CurrentVisit().setup.EncodingForced = true;
    CurrentVisit().console.Utf8Caller = options.utf8;
  }

  std::vector<std::string> config;
  if (options.local) {
    SetLocalRunValues();
  } else {
    CurrentVisit().setup.ConfigPath = TrimBlanks(CurrentVisit().setup.ConfigPath);
    if (CurrentVisit().setup.ConfigPath.empty()) {
      const char* text = "No Configuration file has been specified!";
      ErrorBanner(text);
      LogStartupText(text);
      platform::DelaySeconds(3);
      throw DoorExit{1};
    }
    if (FormatOfPath(Upper(CurrentVisit().setup.ConfigPath)) != nullptr) {
      // Hosts put the node's drop file on the command line ({node}, %N, %f): named as line 1
      // of a configuration file would name it, it is the drop file, and one door entry serves
      // every node. The BBS's and sysop's names are then the drop file's, if it has them.
      CurrentVisit().setup.DropFilePath = CurrentVisit().setup.ConfigPath;
    } else {
      // A sysop's editor may end lines with CR LF, LF or CR alike.
      config = platform::ReadTextLines(CurrentVisit().setup.ConfigPath).lines;
      if (config.size() < 4) throw DoorError{errnum::kInputPastEnd};
      std::string path = TrimBlanks(config[0]);
      ReplaceToken(path, "%PCBDRIVE%", "PCBDRIVE");
      ReplaceToken(path, "%PCBDIR%", "PCBDIR");
      ReplaceToken(path, "%PCBNODE%", "PCBNODE");
      ReplaceToken(path, "%WCNODEID%", "WCNODEID");
      CurrentVisit().setup.DropFilePath = path;
      CurrentVisit().caller.BbsName = TrimBlanks(config[1]);
      CurrentVisit().caller.SysopFirstName = TrimBlanks(config[2]);
      CurrentVisit().caller.SysopLastName = TrimBlanks(config[3]);
      CurrentVisit().caller.SysopFullName = CurrentVisit().caller.SysopFirstName + " " + CurrentVisit().caller.SysopLastName;
    }
    ReadDropFile(config);
  }
  // With /FD or /TELNET standard input and output are the caller's line, and only /TELNET makes
  // it telnet, whatever connection a DOOR32.SYS names.
  if (CurrentVisit().setup.UseFossil) {
    CurrentVisit().caller.LineDescriptor.reset();
    CurrentVisit().caller.TelnetLine = options.telnet;
  }

  if (CurrentVisit().caller.UserFirstName.empty()) {
    auto blank = CurrentVisit().caller.UserName.find(' ');
    if (blank != std::string::npos) CurrentVisit().caller.UserFirstName = CurrentVisit().caller.UserName.substr(0, blank);
  }
  CurrentVisit().caller.LocalMode = CurrentVisit().caller.BaudText == "LOCAL";
  // With /FD standard input and output are the caller's line, always: a local logon there is
  // played to whoever is on it, as to a caller, and never given the sysop's console or keys.
  if (CurrentVisit().caller.LocalMode && CurrentVisit().setup.UseFossil) CurrentVisit().caller.LocalMode = false;
}

void StartDoor(const CommandLineOptions& options) {
  ReadStartFiles(options);
  if (CurrentVisit().caller.LocalMode && !options.local && platform::Os().local_logon != nullptr) platform::Os().local_logon();
  OfferNodeToWatchers();
  RedrawStatusLine();
  CurrentVisit().console.CursorRow = static_cast<std::int16_t>(std::min(Console().Screen().Row(), platform::kTextRows));
  CurrentVisit().console.CursorCol = static_cast<std::int16_t>(Console().Screen().Col());
  if (CurrentVisit().caller.LocalMode) return;

  OpenCallerPort();
  if (CurrentVisit().caller.LineDescriptor) RefuseUnusableHandle();
  Kit().EnableCarrierLossEvent(true);
}

}  // namespace tessera::detail
