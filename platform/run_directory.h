// Where a running node offers its console to watchers: a directory only the door's user can enter.
#pragma once

#include <string>
#include <vector>

namespace platform {

// $XDG_RUNTIME_DIR/<door>, else /run/user/<uid>/<door>, else /tmp/<door>-<uid>: created 0700 when
// missing and used only when it is a directory of this user's that nobody else may write to.
// Each door (its command name, "hrrmph") has its own, so two doors' node 1 never meet.
// "" with `problem` set when no such directory can be had.
std::string OwnRunDirectory(std::string& problem, const std::string& door);
// The run directories a watcher of the door looks in: its own; root's look into every user's.
std::vector<std::string> WatchDirectories(const std::string& door);
// The socket of node `node` in `directory`.
std::string NodeSocketPath(const std::string& directory, int node);

}  // namespace platform
