// Where a running node offers its console to watchers: a directory only the door's user can enter.
#pragma once

#include <string>
#include <vector>

namespace platform {

// $XDG_RUNTIME_DIR/hrrmph, else /run/user/<uid>/hrrmph, else /tmp/hrrmph-<uid>: created 0700 when
// missing and used only when it is a directory of this user's that nobody else may write to.
// "" with `problem` set when no such directory can be had.
std::string OwnRunDirectory(std::string& problem);
// The run directories a watcher looks in: its own; root's look into every user's as well.
std::vector<std::string> WatchDirectories();
// The socket of node `node` in `directory`.
std::string NodeSocketPath(const std::string& directory, int node);

}  // namespace platform
