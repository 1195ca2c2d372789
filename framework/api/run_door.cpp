#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/api/exception_numbers.h"
#include "framework/api/screen_lookup.h"
#include "framework/console/prompted_input.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "framework/core/session_record.h"
#include "framework/lifecycle/end_door.h"
#include "framework/lifecycle/start_door.h"
#include "platform/door_error.h"
#include "platform/files.h"
#include "platform/linux_platform.h"
#include "tessera/door.h"

namespace tessera {
namespace {

DoorInfo running;          // the door being run, for FindScreen
std::string program_path;  // argv[0], when /proc/self/exe cannot say

// A "--" word the door did not take itself: said at the shell that typed it, before anything
// is opened, so no TESSRA.ERR is left behind by a mistyped option.
int RefuseOption(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += argument + ' ';
  std::size_t start = text.find_first_not_of(' ');
  std::string word = text.substr(start, text.find(' ', start) - start);
  std::string program = std::filesystem::path(program_path).filename().string();
  // No hint at --help: not every door built on the framework has one.
  std::fprintf(stderr, "%s: unknown option %s\n", program.c_str(), word.c_str());
  return 2;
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

int RunDoor(int argc, char** argv, const DoorInfo& info, const std::function<void()>& body) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  running = info;
  program_path = argc > 0 ? argv[0] : "";
  CommandLineOptions options = ParseCommandLine(CommandLineText(arguments));
  if (!options.option.empty()) return RefuseOption(arguments);
  // /TELNET puts the caller on standard input and output as /FD does.
  // Releases port and terminal on every exit; logs under the program's own name.
  const std::string identity = !info.data_name.empty() ? info.data_name
                               : argc > 0                ? std::filesystem::path(argv[0]).filename().string()
                                                         : "tessera";
  platform::LinuxPlatform os(options.local, options.fossil || options.telnet, identity);
  try {
    try {
      Session.ProgramName = info.name;
      Session.ProgramVersion = info.version;
      Session.InactivityTimeout = info.inactivity_seconds;
      // Said here as well as where the keys are defined: a door whose own code names none of
      // them still links them in.
      SetSysopKeyHandler(HandleSysopKey);
      StartDoor(arguments);
      body();
      EndDoor("N");
    } catch (const DoorError& e) {
      ShowError(e.number, e.line);
    } catch (const std::exception& e) {
      ShowError(ErrorNumberOf(e), 0);
    }
  } catch (const DoorExit& e) {
    return e.code;
  }
  return 0;
}

void EndVisit(bool farewell) { EndDoor(farewell ? "Y" : "N"); }

void LeaveAsIs() { throw DoorExit{0}; }

std::string FindScreen(const std::string& name) {
  std::string found;
  OpenScreen(name, found);
  return found;
}

platform::Descriptor OpenScreen(const std::string& name, std::string& found) {
  found = name;
  if (platform::Descriptor file = platform::OpenIfRegular(name); file.valid()) return file;
  namespace fs = std::filesystem;
  std::error_code error;
  // Where the program really lives, however it was started.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) program = fs::canonical(fs::path(program_path), error);
  std::vector<fs::path> places;
  if (!error) {
    places.push_back(program.parent_path() / "screens");
    if (!running.data_name.empty())
      places.push_back(program.parent_path().parent_path() / "share" / running.data_name / "screens");
  }
  places.emplace_back(running.source_screens);
  for (const auto& place : places) {
    // The places are the program's own, spelt exactly: only the screen's name is matched without
    // regard to case, and a place that is not there is passed over without a search.
    if (place.empty() || !fs::is_directory(place, error)) continue;
    fs::path candidate = place / name;
    if (platform::Descriptor file = platform::OpenIfRegular(candidate.string()); file.valid()) {
      found = candidate.string();
      return file;
    }
  }
  return {};  // not anywhere: showing it says "File not found!" and the door goes on
}

}  // namespace tessera
