#include "tessera/activity_log.h"

#include <string>

#include "framework/api/visit.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "platform/terminal/control_text.h"
#include "platform/terminal/caller_encoding.h"
#include "platform/machine/platform.h"
#include "platform/linux/system_log.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

void LogActivity(Door& door, std::string_view text) {
  const VisitState& record = detail::DoorAccess::Of(door).state;
  platform::SystemLog* system_log = record.os.system_log;
  // The caller's one name, as every other place shows it.
  const std::string name = platform::EscapeControls(platform::HostTextToUtf8(record.caller.UserName));
  const std::string event =
      "node " + std::to_string(record.caller.NodeNumber) + " " + name + ": " + platform::EscapeControls(text);
  const std::string error_log = system_log != nullptr ? system_log->ErrorLogPath() : "TESSRA.ERR";
  if (!error_log.empty()) {
    const std::string path = platform::InFolder(platform::ParentFolder(error_log), "ACTIVITY.LOG");
    // One write of a whole line in append mode: the lines of nodes writing at once never mix.
    // Fields are split by tabs, which the escaping keeps out of every field, so a door's or a
    // caller's name with spaces still splits (cut -f, awk -F'\t').
    const std::string line = record.WallClock().DateText() + "\t" + record.WallClock().TimeText() + "\t" +
                             platform::EscapeControls(record.setup.ProgramName) + "\t" +
                             std::to_string(record.caller.NodeNumber) + "\t" +
                             name + "\t" +
                             platform::EscapeControls(text) + "\n";
    // Opened as the error log is: a FIFO or device planted at the name is never waited on.
    try {
      platform::AppendToFile(path, line);
    } catch (const DoorError&) {
    }
  }
  if (system_log != nullptr) system_log->Write(event);
}

}  // namespace tessera
