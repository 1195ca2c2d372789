// The platform objects the framework reaches: installed once, by main or by a test.
#pragma once

namespace platform {

class Clock;
class SerialKit;
class LocalConsole;
class Keyboard;
class SystemLog;

struct Platform {
  Clock* clock = nullptr;
  SerialKit* kit = nullptr;
  LocalConsole* console = nullptr;
  Keyboard* keyboard = nullptr;
  // Called when the drop file turns out to describe a local logon without /FD: the door's own
  // terminal may then become the console, when it can only be the sysop's.
  void (*local_logon)() = nullptr;
  SystemLog* system_log = nullptr;  // none: lines go to the error log file alone
};

void Install(const Platform& platform);
const Platform& Os();

}  // namespace platform
