/*
 * Carries out a dry run: it reads the start files as a visit would, prints what it found and
 * returns 0 if a visit would start, 1 if not. CheckDoor first gives the visit a clock that does
 * not wait, a headless console and a log that writes to standard error, then calls ReadStartFiles
 * and, if that throws nothing, Report. Report relies on the visit those files filled in; its
 * helpers look at descriptors, devices and the environment without opening the line.
 */
#include "framework/api/check_door.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "framework/api/exception_numbers.h"
#include "framework/api/screen_lookup.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/lifecycle/start_door.h"
#include "platform/linux/clock.h"
#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/control_text.h"
#include "platform/console/display.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "platform/linux/linux_serial_kit.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"
#include "platform/console/sysop_terminal.h"
#include "platform/linux/system_log.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// A dry run says at once what a visit would wait after: the texts are all it is for.
class NoWaitClock final : public platform::Clock {
 public:
  std::int64_t MillisecondsOfDay() override { return real_.MillisecondsOfDay(); }
  std::string DateText() override { return real_.DateText(); }
  std::int64_t SteadyMilliseconds() override { return real_.SteadyMilliseconds(); }
  // Only waiting is left out. The readings above stay real, so whatever is worked out from the
  // time of day comes out as in a visit.
  void Sleep(std::int64_t) override {}

 private:
  platform::SystemClock real_;
};

// Failures go to standard error only: a dry run leaves no error log and no system log line.
class CheckLog final : public platform::SystemLog {
 public:
  explicit CheckLog(std::string command) : command_(std::move(command)) {}
  void Write(std::string_view) override {}
  void Tell(std::string_view line, std::optional<int>) override {
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%s: %.*s\n", command_.c_str(), static_cast<int>(line.size()), line.data());
  }
  std::string ErrorLogPath() override { return {}; }

 private:
  std::string command_;
};

std::string Shown(const std::string& text) { return platform::EscapeControls(text); }

// What an open descriptor is, for the line it would carry.
std::string DescriptorKind(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return "not an open descriptor";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISREG(st.st_mode)) return "a file";
  // Asked only after sockets, pipes and files are ruled out; what is left and is no terminal, such
  // as /dev/null, is "a device".
  if (::isatty(fd)) {
    // ttyname can return null even for a terminal, when no name for it is found under /dev, so the
    // name is optional.
    const char* name = ::ttyname(fd);
    return std::string("a terminal") + (name ? std::string(" (") + name + ")" : "");
  }
  return "a device";
}

// The device a port number names, as the serial kit finds it.
std::string PortDevice(int port) {
  // These four values become ports 1 to 4 and any other passes unchanged: 0x2F8 becomes 2, so COM2
  // is looked up in the environment.
  switch (port) {
    case 0x3F8: port = 1; break;
    case 0x2F8: port = 2; break;
    case 0x3E8: port = 3; break;
    case 0x2E8: port = 4; break;
    default: break;
  }
  const std::string name = "COM" + std::to_string(port);
  if (const char* path = std::getenv(name.c_str()); path != nullptr && *path != '\0') return path;
  // Linux counts serial devices from 0, so port 2 is /dev/ttyS1. This is the fallback when the COM
  // variable is unset or empty.
  return "/dev/ttyS" + std::to_string(port - 1);
}

// The order decides: a local logon has no line whatever else is set, and a descriptor from the
// host wins over standard input and output, which win over a port number.
std::string CallerLine(const VisitState& visit) {
  if (visit.caller.LocalMode) return "none: a local logon, the sysop at the console";
  if (visit.caller.LineDescriptor) {
    const int fd = *visit.caller.LineDescriptor;
    return "descriptor " + std::to_string(fd) + " handed over by the host (DOOR32.SYS): " + DescriptorKind(fd);
  }
  if (visit.setup.UseFossil)
    return std::string("standard input and output (") + (visit.caller.TelnetLine ? "/TELNET" : "/FD") +
           "): " + DescriptorKind(STDIN_FILENO);
  // A port below 1 counts as 1, which also keeps the device name from getting a negative number.
  const int port = visit.caller.ComPort < 1 ? 1 : visit.caller.ComPort;
  const std::string device = PortDevice(port);
  struct stat st{};
  std::string state;
  // The device is examined by stat and access alone, because opening a serial line can change its
  // modem signals. The first failing test names the state.
  if (::stat(device.c_str(), &st) != 0) state = "missing";
  else if (!S_ISCHR(st.st_mode)) state = "not a terminal device";
  else if (::access(device.c_str(), R_OK | W_OK) != 0) state = "cannot be opened by this user";
  else state = "can be opened";
  return "COM" + std::to_string(port) + ", " + Shown(device) + ": " + state;
}

std::string SysopConsole(bool local_run, bool fossil) {
  // A local run draws on the terminal it was started from, which takes both input and output;
  // SYSOP_CONSOLE is looked at only in the other cases.
  if (local_run && !fossil)
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) ? "drawn on this terminal"
                                                             : "none: standard input and output are not a terminal";
  const char* named = std::getenv("SYSOP_CONSOLE");
  if (named == nullptr || *named == '\0')
    return "none (headless): SYSOP_CONSOLE is not set; a running node is watched with --watch";
  struct stat st{};
  if (::stat(named, &st) != 0 || !S_ISCHR(st.st_mode)) return "none: SYSOP_CONSOLE " + Shown(named) + " is not a terminal";
  // Compared by device number, not by name, since one terminal can be reached by several paths.
  // The sysop's screen must not be drawn over the caller's.
  if (platform::CallerCanBeOn(st.st_rdev, platform::CallerLineOfThisProcess(fossil)))
    return "none: SYSOP_CONSOLE " + Shown(named) + " is the caller's line";
  return "drawn on " + Shown(named) + " (SYSOP_CONSOLE)";
}

std::string YesNo(bool flag) { return flag ? "yes" : "no"; }

void Report(const VisitState& visit, const DoorInfo& info, const ScreenSearch& screens, const CommandLineOptions& options,
            const std::string& beside) {
  // Which the first word was taken for: a drop file by its format's own name, else a configuration.
  if (options.local)
    std::printf("configuration file: none (LOCAL)\n");
  else if (FormatOfOwnName(Upper(visit.setup.ConfigPath)) != nullptr)
    std::printf("configuration file: none (the first word is a drop file's own name)\n");
  else
    std::printf("configuration file: %s\n", Shown(platform::ResolvePath(visit.setup.ConfigPath)).c_str());
  if (const DropFileFormat* format = FormatOfKind(visit.caller.DropFileKind))
    std::printf("drop file: %s (%s)\n", Shown(platform::ResolvePath(visit.setup.DropFilePath)).c_str(), format->name);
  else
    std::printf("drop file: none\n");
  std::printf("caller: %s, node %d, security level %ld, %d minutes left, graphics %s\n",
              Shown(platform::HostTextToUtf8(visit.caller.UserName)).c_str(), visit.caller.NodeNumber,
              static_cast<long>(visit.caller.SecurityLevel),
              visit.caller.MinutesLeft, YesNo(visit.caller.GraphicsCapable).c_str());
  // If both options are set, /UTF8 is the one reported.
  std::printf("encoding: %s\n", options.utf8    ? "UTF-8 (/UTF8)"
                                : options.cp437 ? "code page 437 (/CP437)"
                                                : "found out when the visit starts");
  std::printf("caller's line: %s\n", CallerLine(visit).c_str());
  std::printf("sysop console: %s\n", SysopConsole(options.local, options.fossil || options.telnet).c_str());
  for (const auto& screen : info.screens) {
    // A missing screen is only named in the report; it does not change the exit status.
    const std::string found = ScreenPath(screens, screen);
    std::printf("screen %s: %s\n", screen.c_str(),
                platform::FileExists(found) ? Shown(found).c_str() : "not found (the visit shows \"File not found!\")");
  }
  const platform::ErrorLogPlace place = platform::WhereErrorsAreLogged(beside);
  std::printf("errors logged to: %s and the system log", Shown(place.path).c_str());
  if (!place.reason.empty()) std::printf(" (%s)", Shown(place.reason).c_str());
  // Comes last on purpose: ReadStartFiles has thrown nothing by the time this is printed.
  std::printf("\nA visit would start.\n");
}

}  // namespace

int CheckDoor(const std::vector<std::string>& arguments, const DoorInfo& info, const ScreenSearch& screens,
              const std::string& command) {
  VisitState visit;
  NoWaitClock clock;
  platform::LinuxSerialKit kit;  // never opened
  platform::HeadlessDisplay display;
  platform::LocalConsole console(display);
  CheckLog log(command);
  // Done before any file is read, so the reading already runs with this clock and log and with
  // dry_run set.
  GivePlatform(visit, {.clock = &clock, .kit = &kit, .console = &console, .system_log = &log, .dry_run = true});
  const CommandLineOptions options = ReadCommandLine(arguments);
  // The first word is what errors are logged beside. The test for an empty list comes before
  // front(), which must not be called on one.
  const std::string beside = options.local || arguments.empty() ? std::string() : arguments.front();
  int status = 0;
  // Two levels, because handlers of one try do not catch what a sibling handler throws: a DoorExit
  // raised while an error is being worded still reaches the outer catch.
  try {
    try {
      ReadStartFiles(visit, options);
      Report(visit, info, screens, options, beside);
      // Output to a file or pipe is buffered, so a full disk may show only at the flush; ferror
      // remembers failures of earlier writes. A report that could not be written counts as a
      // failed check.
      status = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } catch (const DoorError& e) {
      log.Tell(ToldError(visit, e.number, e.line), std::nullopt);
      status = 1;
    } catch (const std::exception& e) {
      // Only a DoorError carries a number and line of its own; here the number is derived from the
      // exception and the line is given as 0.
      log.Tell(ToldError(visit, ErrorNumberOf(e), 0), std::nullopt);
      status = 1;
    }
  } catch (const DoorExit& e) {
    // Exit code 0 still makes the status 1, as no visit would take place. It gets a message here
    // because ending without a caller is no error in a visit.
    if (e.code == 0) log.Tell(platform::EscapeControls(FailingFile(visit)) + ": no caller: a visit would end at once", std::nullopt);
    status = 1;
  }
  return status;
}

}  // namespace tessera
