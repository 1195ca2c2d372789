// "<door> --watch": the running nodes, and a terminal that takes a node's console.
#pragma once

#include <string>
#include <vector>

namespace tessera::platform {

// With no words: lists the running nodes (node, caller, minutes left, process). With a node
// number, and the process when two doors share that number: hands this terminal to that node's
// console until it is detached (Ctrl-]) or the node ends.
// Gives the program's exit code. `program` is the door's command name: its run directory, and
// the name its messages go by.
int RunWatcher(const std::vector<std::string>& words, const std::string& program);

}  // namespace tessera::platform
