/*
 * Stamps a console message with the local time and appends it to the log as one CR LF line,
 * swallowing a DoorError from the append.
 */
#include "platform/console_log.h"

#include <ctime>

#include "platform/door_error.h"
#include "platform/files.h"

namespace platform {

void LogConsoleProblem(const std::string& what) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, " ON %m-%d-%Y AT %H:%M:%S", &local);
  try {
    AppendToFile("TESSRA.ERR", "Tessera: sysop console " + what + stamp + "\r\n");
  } catch (const DoorError&) {
  }
}

}  // namespace platform
