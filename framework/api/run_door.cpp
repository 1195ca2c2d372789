#include <cxxabi.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/api/check_door.h"
#include "framework/api/exception_numbers.h"
#include "framework/api/node_board.h"
#include "framework/api/screen_lookup.h"
#include "framework/api/visit.h"
#include "framework/console/prompted_input.h"
#include "framework/console/visit_hooks.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/lifecycle/end_door.h"
#include "framework/lifecycle/start_door.h"
#include "framework/output/status_line.h"
#include "platform/terminal/caller_encoding.h"
#include "platform/terminal/control_text.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "platform/machine/linux_platform.h"
#include "platform/linux/system_log.h"
#include "platform/console/watch_client.h"
#include "tessera/door.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// The name the door goes by on standard error, in the system log, --help and --version.
std::string CommandName(const DoorInfo& info, const std::string& program_path) {
  if (!info.command.empty()) return info.command;
  if (!info.data_name.empty()) return info.data_name;
  const std::string program = program_path.substr(program_path.find_last_of('/') + 1);
  return program.empty() ? "tessera" : program;
}

std::string DefaultUsage(const std::string& command) {
  return "Usage: " + command + " CONFIG [/FD | /TELNET] [/UTF8 | /CP437] [/n | *%IRQ%]\n       " + command +
         " LOCAL\n       " + command + " --check CONFIG [words]\n       " + command +
         " --watch [NODE]\n       " + command + " --help | --version\n\nCONFIG names the configuration file: the drop file's path, the BBS's name and the\n"
         "sysop's first and last names, one a line. --check reads it and the drop file as a\n"
         "visit would, says what it found, and changes nothing. --watch lists this door's\n"
         "running nodes; --watch NODE takes that node's console (Ctrl-] gives it back).\n";
}

// --help and --version go to standard output; a closed or full one is a failure the sysop's
// script must see.
int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The first word of the command line as typed (the parsed text is capitalised): the file the
// error log goes beside when the working directory is not the sysop's.
std::string FirstWord(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += argument + ' ';
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find(' ', start) - start);
}

// A "--" word the door did not take itself: said at the shell that typed it, before anything
// is opened, so no TESSRA.ERR is left behind by a mistyped option.
int RefuseOption(const std::vector<std::string>& arguments, const std::string& command, bool caller_on_standard_io) {
  if (!platform::StandardErrorIsCallerLine(caller_on_standard_io, std::nullopt))
    std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", command.c_str(),
                 platform::EscapeControls(FirstWord(arguments)).c_str(), command.c_str());
  return 2;
}

// The name of the type of the exception being handled, as the door's author wrote it.
std::string CurrentExceptionType() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "an exception";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : type->name();
  std::free(name);
  return text;
}

// The door's body, whose own exceptions end the visit as a failure that says what they were:
// their text, not an error number against a drop file the kit never failed on. Whatever a door
// throws, a std::exception or not, is caught here rather than ending in std::terminate with the
// line and the drop file left as they were. Comes back with the exit code when the visit ended
// inside the body (a hang-up, the door's own end): that end is taken here, not thrown on again.
std::optional<int> RunBody(VisitState& state, Door& door, const std::function<void(Door&)>& body) {
  try {
    body(door);
  } catch (const DoorExit& e) {
    return e.code;
  } catch (const DoorError&) {
    throw;
  } catch (const std::exception& e) {
    ShowFailure(state, "the door's exception " + CurrentExceptionType() + ": " + e.what(), 1);
  } catch (...) {
    ShowFailure(state, "the door's exception of type " + CurrentExceptionType(), 1);
  }
  return std::nullopt;
}

}  // namespace

// An escaped C++ exception is logged as the error number nearest to what went wrong.
std::int16_t ErrorNumberOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return errnum::kOutOfMemory;
  if (dynamic_cast<const std::out_of_range*>(&e)) return errnum::kSubscriptOutOfRange;
  if (dynamic_cast<const std::length_error*>(&e)) return errnum::kOutOfStringSpace;
  if (dynamic_cast<const std::overflow_error*>(&e)) return errnum::kOverflow;
  return errnum::kIllegalFunctionCall;
}

int RunDoor(int argc, char** argv, const DoorInfo& info, const std::function<void(Door&)>& body) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string program_path = argc > 0 ? argv[0] : "";
  const std::string command = CommandName(info, program_path);
  if (!arguments.empty()) {
    const std::string& first = arguments.front();
    if (first == "--help") return Print(!info.usage.empty() ? info.usage : DefaultUsage(command) + info.more_usage);
    if (first == "--version")
      return Print(command + " (" + info.name + ") " + (!info.release.empty() ? info.release : info.version) + "\n");
    // "--watch [node]" is the sysop's, not a host's: it starts no door.
    if (first == "--watch") return platform::RunWatcher({arguments.begin() + 1, arguments.end()}, command);
    if (first == "--check") {
      std::vector<std::string> visit(arguments.begin() + 1, arguments.end());
      if (visit.empty()) {
        std::fprintf(stderr, "%s: --check needs the command line of a visit: %s --check CONFIG [words]\n",
                     command.c_str(), command.c_str());
        return 2;
      }
      return CheckDoor(visit, info, SearchOf(info, program_path), command);
    }
  }
  const CommandLineOptions options = ReadCommandLine(arguments);
  // /TELNET puts the caller on standard input and output as /FD does.
  const bool standard_io = options.fossil || options.telnet;
  if (!options.option.empty()) return RefuseOption(arguments, command, standard_io);
  // Releases port and terminal on every exit; logs under the program's own name.
  platform::LinuxPlatform os(options.local, standard_io, command, options.local ? std::string() : FirstWord(arguments));
  detail::Visit visit;
  GivePlatform(visit.state, os.Services());
  visit.screens = SearchOf(info, program_path);
  std::optional<int> code;
  try {
    try {
      visit.state.setup.ProgramName = info.name;
      visit.state.setup.ProgramVersion = info.version;
      visit.state.setup.StatusTitle = visit.status_title = platform::Utf8TextToCp437(info.status_title);
      visit.state.clock.InactivityTimeout = info.inactivity_seconds;
      ConnectVisitHooks(visit.state);
      StartDoor(visit.state, options);
      ConnectNodeBoard(visit);
      Door door = detail::DoorAccess::Make(visit);
      code = RunBody(visit.state, door, body);
      if (!code) EndDoor(visit.state, Farewell::No);
    } catch (const DoorError& e) {
      ShowError(visit.state, e.number, e.line);
    } catch (const std::exception& e) {
      ShowError(visit.state, ErrorNumberOf(e), 0);
    }
  } catch (const DoorExit& e) {
    code = e.code;
  }
  os.Ending();
  return code.value_or(visit.state.clock.ExitStatus);
}

void EndVisit(Door& door, bool farewell) { EndDoor(detail::DoorAccess::Of(door).state, farewell ? Farewell::Yes : Farewell::No); }

void LeaveAsIs(Door&) { throw DoorExit{0}; }

void EndWithError(Door& door, const std::string& message, int status) {
  ShowFailure(detail::DoorAccess::Of(door).state, message, status);
}

void SetStatusText(Door& door, std::string_view text) {
  Visit& visit = detail::DoorAccess::Of(door);
  visit.state.setup.StatusTitle = text.empty() ? visit.status_title : platform::Utf8TextToCp437(text);
  // The key legend keeps the rows while the sysop reads it; the text shows when it goes.
  if (!visit.state.console.HelpLegendShown) UpdateStatusLine(visit.state);
}

// The drop file's name decided once, as every other place shows it: UTF-8 kept, else CP437 read.
std::string CallerName(const Door& door) {
  return platform::HostTextToUtf8(detail::DoorAccess::Of(door).state.caller.UserName);
}

std::string FindScreen(const Door& door, const std::string& name) {
  return ScreenPath(detail::DoorAccess::Of(door).screens, name);
}

namespace {

// The places after the current directory that are there, in order: beside the program, under
// its prefix, the build tree's copy. They are the program's own, spelt exactly: a place that is
// not there is passed over without a search.
std::vector<std::string> ScreenPlaces(const ScreenSearch& search) {
  // Where the program really lives, however it was started.
  std::string program = platform::ProgramFile();
  if (program.empty()) {
    if (char* real = ::realpath(search.program_path.c_str(), nullptr)) {
      program = real;
      std::free(real);
    }
  }
  std::vector<std::string> places;
  if (!program.empty()) {
    const std::string folder = platform::ParentFolder(program);
    places.push_back(platform::InFolder(folder, "screens"));
    if (!search.data_name.empty())
      places.push_back(platform::InFolder(platform::ParentFolder(folder), "share/" + search.data_name + "/screens"));
  }
  places.emplace_back(search.installed_screens);
  places.emplace_back(search.source_screens);
  std::erase_if(places, [](const std::string& place) {
    struct stat st{};
    return place.empty() || ::stat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  });
  return places;
}

// The screen opened where FindScreen's order first has it; invalid when it is nowhere. The name
// is tried as written first; only the screen's name is matched without regard to case, and only in
// the current directory.
platform::RegularFile FindScreenFile(const std::string& name, const std::vector<std::string>& places) {
  if (platform::RegularFile here = platform::OpenIfRegular(name); here.valid()) return here;
  for (const auto& place : places)
    if (platform::RegularFile file = platform::OpenRegularFile(platform::InFolder(place, name)); file.valid())
      return file;
  return {};
}

// As FindScreenFile, and a screen that is nowhere is one line in the logs, saying where it was
// looked for: the caller only sees "File not found!", and the sysop must learn why.
platform::RegularFile FindScreenForShow(VisitState& visit, const std::string& name,
                                        const std::vector<std::string>& places) {
  platform::RegularFile found = FindScreenFile(name, places);
  if (!found.valid()) {
    std::string where = "the working directory";
    for (const std::string& place : places) where += ", " + place;
    const std::string text = platform::EscapeControls("screen " + name + " is in none of " + where);
    LogForSysop(visit, TextLogLine(text, visit.WallClock().DateText(), visit.WallClock().TimeText()), text);
  }
  return found;
}

}  // namespace

std::string ScreenPath(const ScreenSearch& search, const std::string& name) {
  const platform::RegularFile found = FindScreenFile(name, ScreenPlaces(search));
  return found.valid() ? found.path : name;
}

ScreenSearch SearchOf(const DoorInfo& info, const std::string& program_path) {
  return {.program_path = program_path, .data_name = info.data_name, .source_screens = info.source_screens,
          .installed_screens = info.installed_screens, .door_screens = info.screens};
}

const platform::RegularFile& OpenScreen(Visit& visit, const std::string& name) {
  ScreenLookups& lookups = visit.state.screens;
  if (!lookups.DoorScreensLooked) {
    lookups.DoorScreensLooked = true;
    const std::vector<std::string> places = ScreenPlaces(visit.screens);
    for (const std::string& screen : visit.screens.door_screens)
      lookups.Found.emplace(screen, FindScreenForShow(visit.state, screen, places));
  }
  auto at = lookups.Found.find(name);
  // A screen that was nowhere stays so until the next visit: looking again at every show would
  // cost each one the search, for a file a sysop adds between two callers.
  if (at == lookups.Found.end())
    at = lookups.Found.emplace(name, FindScreenForShow(visit.state, name, ScreenPlaces(visit.screens))).first;
  platform::RegularFile& held = at->second;
  if (!held.valid()) return held;
  // Shown as the file is now: a sysop who edits it in place is seen at the next show, and one who
  // removes it or puts another in its place has it looked up again, as at a first show.
  struct stat now{};
  if (::fstat(held.fd.get(), &now) != 0 || now.st_nlink == 0) {
    held = FindScreenForShow(visit.state, name, ScreenPlaces(visit.screens));
    return held;
  }
  held.size = static_cast<std::uintmax_t>(now.st_size < 0 ? 0 : now.st_size);
  return held;
}

}  // namespace tessera
