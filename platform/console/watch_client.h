// "hrrmph --watch": the running nodes, and a terminal that takes a node's console.
#pragma once

#include <string>
#include <vector>

namespace platform {

// With no words: lists the running nodes (node, caller, minutes left). With a node number:
// hands this terminal to that node's console until it is detached (Ctrl-]) or the node ends.
// Gives the program's exit code.
int RunWatcher(const std::vector<std::string>& words);

}  // namespace platform
