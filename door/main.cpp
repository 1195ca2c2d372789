// Harrumph: a complaint department for the callers of a BBS.
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/harrumph.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "platform/door_error.h"
#include "platform/linux_platform.h"
#include "platform/watch_client.h"

namespace {

// An escaped C++ exception is logged as the error number nearest to what went wrong.
std::int16_t ErrorNumberOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return 7;
  if (dynamic_cast<const std::out_of_range*>(&e)) return 9;
  if (dynamic_cast<const std::length_error*>(&e)) return 14;
  if (dynamic_cast<const std::overflow_error*>(&e)) return 6;
  return errnum::kIllegalFunctionCall;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // "--watch [node]" is the sysop's, not a host's: it starts no door.
  if (!arguments.empty() && arguments[0] == "--watch")
    return platform::RunWatcher(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  CommandLineOptions options = ParseCommandLine(CommandLineText(arguments));
  platform::LinuxPlatform os(options.local, options.fossil);  // releases port and terminal on every exit
  try {
    try {
      door::Run(arguments, argv[0]);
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
