// The platform objects the framework reaches: installed once, by main or by a test.
#pragma once

#include <string>

namespace platform {

class Clock;
class SerialKit;
class LocalConsole;
class Keyboard;

struct Platform {
  Clock* clock = nullptr;
  SerialKit* kit = nullptr;
  LocalConsole* console = nullptr;
  Keyboard* keyboard = nullptr;
  // Called when the drop file turns out to describe a local logon: whoever is on the door's own
  // terminal is then the sysop, even where a caller's line would have been refused as console.
  void (*local_logon)() = nullptr;
  // Called once the node is known: the node's console is offered to watchers on other
  // terminals. describe gives "caller's name<TAB>minutes left" for a watcher's list.
  void (*offer_watch)(int node, std::string (*describe)()) = nullptr;
};

void Install(const Platform& platform);
const Platform& Os();

}  // namespace platform
