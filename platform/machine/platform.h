// The machine's services one visit uses, made by RunDoor (or a test) and handed down with the visit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessera::platform {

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
  // terminal may then become the console, when it can only be the sysop's. False: no console
  // shows the visit, so nobody would see it.
  std::function<bool()> local_logon;
  SystemLog* system_log = nullptr;  // none: lines go to the error log file alone
  // Called once the node is known: the node's console is offered to watchers on other
  // terminals. describe gives "caller's name<TAB>minutes left" for a watcher's list.
  std::function<void(int node, std::function<std::string()> describe)> offer_watch;
  // The door's other running nodes of this user, each sent `request` (node 0: every one, else
  // those of that number): the one-line answers that came within a second. Unset: none is heard.
  std::function<std::vector<std::string>(int node, const std::string& request)> ask_nodes;
  // Who answers other nodes' requests to this one, a line back for each, while the door waits.
  std::function<void(std::function<std::string(const std::string& request)> answer)> answer_nodes;
  // A dry run (--check): nothing of the host's is changed, only said.
  bool dry_run = false;
};

}  // namespace tessera::platform
