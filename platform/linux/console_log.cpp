/*
 * Builds one escaped line about a console problem and passes it on in turn: stamped to the system
 * log, unstamped to Tell if asked, stamped to the error log file.
 */
#include "platform/linux/console_log.h"

#include <ctime>

#include "platform/terminal/control_text.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "platform/linux/system_log.h"

namespace tessera::platform {

void LogConsoleProblem(SystemLog& log, const std::string& what, bool tell) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // " ON 07-15-1996 AT 14:03:22" takes 26 characters and a terminator; strftime leaves the
  // buffer's contents unspecified when the result does not fit.
  char stamp[40];
  std::strftime(stamp, sizeof stamp, " ON %m-%d-%Y AT %H:%M:%S", &local);
  const std::string text = "sysop console " + EscapeControls(what);
  const std::string line = "Tessera: " + text + stamp;
  log.Write(line);
  if (tell) log.Tell(text, std::nullopt);
  if (const std::string path = log.ErrorLogPath(); !path.empty()) {
    // Comes last, so a DoorError here costs only the file's copy.
    try {
      AppendToFile(path, line + "\r\n");
    } catch (const DoorError&) {
    }
  }
}

}  // namespace tessera::platform
