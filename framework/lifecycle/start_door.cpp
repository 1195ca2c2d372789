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
#include "platform/dos_services.h"
#include "platform/door_error.h"
#include "platform/files.h"

namespace {

void ReplaceToken(std::string& path, const std::string& token, const char* variable) {
  auto pos = path.find(token);
  if (pos == std::string::npos) return;
  const char* value = std::getenv(variable);
  path.replace(pos, token.size(), value ? value : "");
}

void SetLocalRunValues() {
  Session.caller.UserName = Session.caller.UserFirstName = "SysOp";
  Session.caller.MinutesLeft = 999;
  Session.caller.TimesOn = 1;
  Session.caller.BbsName = "Local";
  Session.caller.ComPort = 1;
  Session.caller.LocalMode = 1;
  Session.caller.NodeNumber = 1;
  Session.caller.LocalDisplay = kOn;
  Session.caller.CallTime = HourMinuteText();
  Session.caller.CallTimeMinutes = HourMinuteToMinutes(Session.caller.CallTime);
  std::string date = WallClock().DateText();  // MM-DD-YYYY
  Session.caller.LastDateCalled = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  Session.caller.BaudText = Session.caller.DteRateText = "LOCAL";
  Session.caller.AnsiMode = Session.caller.GraphicsCapable = kOn;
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
  Session.clock.VisitEnding = true;
  Session.clock.ExitStatus = 1;  // no visit was made: the host's entry is wrong
  ErrorBanner(text);
  LogStartupText(text);
  EndDoor(Farewell::No);
}

void ReadDropFile(const std::vector<std::string>& config) {
  const DropFileFormat* format = FormatOfPath(Session.setup.DropFilePath);
  if (format == nullptr) ConfigurationError();
  format->read(Session.caller, Session.setup.DropFilePath, config);
}

}  // namespace

void ReadStartFiles(const CommandLineOptions& options) {
  Session.caller.SysopTimeAdjust = 0;
  Session.console.CrLf = "\r\n";
  Session.clock.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay());
  Session.clock.DoorStartSteady = SteadySeconds() - SecondsOfDay() % 60;
  Session.clock.LastActivityTime = SteadySeconds();
  Session.console.CursorRow = Session.console.CursorCol = 1;

  Session.setup.LocalRun = options.local;
  Session.setup.ConfigPath = options.config_path;
  if (options.irq_given) Session.setup.ComIrq = IrqNumber(options);
  if (options.fossil || options.telnet) Session.setup.UseFossil = 1;
  if (options.telnet) Session.caller.TelnetLine = 1;
  if (options.utf8 || options.cp437) {
    Session.setup.EncodingForced = 1;
    Session.console.Utf8Caller = options.utf8 ? kOn : kOff;
  }

  std::vector<std::string> config;
  if (options.local) {
    SetLocalRunValues();
  } else {
    Session.setup.ConfigPath = TrimBlanks(Session.setup.ConfigPath);
    if (Session.setup.ConfigPath.empty()) {
      const char* text = "No Configuration file has been specified!";
      ErrorBanner(text);
      LogStartupText(text);
      platform::DelaySeconds(3);
      throw DoorExit{1};
    }
    if (FormatOfPath(Session.setup.ConfigPath) != nullptr) {
      // Hosts put the node's drop file on the command line ({node}, %N, %f): named as line 1
      // of a configuration file would name it, it is the drop file, and one door entry serves
      // every node. The BBS's and sysop's names are then the drop file's, if it has them.
      Session.setup.DropFilePath = Session.setup.ConfigPath;  // capitalised, as line 1 is
    } else {
      // A sysop's editor may end lines with CR LF, LF or CR alike.
      config = platform::ReadTextLines(Session.setup.ConfigPath).lines;
      if (config.size() < 4) throw DoorError{errnum::kInputPastEnd};
      std::string path = Upper(TrimBlanks(config[0]));
      ReplaceToken(path, "%PCBDRIVE%", "PCBDRIVE");
      ReplaceToken(path, "%PCBDIR%", "PCBDIR");
      ReplaceToken(path, "%PCBNODE%", "PCBNODE");
      ReplaceToken(path, "%WCNODEID%", "WCNODEID");
      Session.setup.DropFilePath = path;
      Session.caller.BbsName = TrimBlanks(config[1]);
      Session.caller.SysopFirstName = TrimBlanks(config[2]);
      Session.caller.SysopLastName = TrimBlanks(config[3]);
      Session.caller.SysopFullName = Session.caller.SysopFirstName + " " + Session.caller.SysopLastName;
    }
    ReadDropFile(config);
  }
  // With /FD or /TELNET standard input and output are the caller's line, and only /TELNET makes
  // it telnet, whatever connection a DOOR32.SYS names.
  if (Session.setup.UseFossil == 1) {
    Session.caller.LineDescriptor.reset();
    Session.caller.TelnetLine = options.telnet ? 1 : 0;
  }

  if (Session.caller.UserFirstName.empty()) {
    auto blank = Session.caller.UserName.find(' ');
    if (blank != std::string::npos) Session.caller.UserFirstName = Session.caller.UserName.substr(0, blank);
  }
  Session.caller.LocalMode = Session.caller.BaudText == "LOCAL" ? 1 : 0;
  // With /FD standard input and output are the caller's line, always: a local logon there is
  // played to whoever is on it, as to a caller, and never given the sysop's console or keys.
  if (Session.caller.LocalMode == 1 && Session.setup.UseFossil == 1) Session.caller.LocalMode = 0;
}

void StartDoor(const CommandLineOptions& options) {
  ReadStartFiles(options);
  if (Session.caller.LocalMode == 1 && !options.local && platform::Os().local_logon != nullptr) platform::Os().local_logon();
  OfferNodeToWatchers();
  RedrawStatusLine();
  Session.console.CursorRow = static_cast<std::int16_t>(std::min(Console().Screen().Row(), platform::kTextRows));
  Session.console.CursorCol = static_cast<std::int16_t>(Console().Screen().Col());
  if (Session.caller.LocalMode == 1) return;

  OpenCallerPort();
  if (Session.caller.LineDescriptor) RefuseUnusableHandle();
  Kit().EnableCarrierLossEvent(true);
}
