// Where a running node offers its console to watchers: a directory only the door's user can enter.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tessera::platform {

// $XDG_RUNTIME_DIR/<door>, else /run/user/<uid>/<door>, else /tmp/<door>-<uid>: created 0700 when
// missing and used only when it is a directory of this user's that nobody else may write to.
// Each door (its command name, "hrrmph") has its own, so two doors' node 1 never meet.
// "" with `problem` set when no such directory can be had.
std::string OwnRunDirectory(std::string& problem, const std::string& door);

// A run directory a watcher looks in, and the user whose it is: only that user's doors may
// listen there.
struct RunDirectory {
  std::string path;
  uid_t owner;
};
// The run directories a watcher of the door looks in: its own; root's look into every user's as well, but
// only those owned by the user they are named for and writable by nobody else, so a directory
// planted in /tmp by another user is never read.
std::vector<RunDirectory> WatchDirectories(const std::string& door);

// The socket of node `node` offered by process `pid` in `directory`: nodes that share a number
// (drop files that carry none, two hosts counting alike) each have their own.
std::string NodeSocketPath(const std::string& directory, int node, pid_t pid);
// The node and process a socket's name gives; false for any other name.
bool ParseNodeSocketName(const std::string& name, int& node, pid_t& pid);

// A non-blocking connection to a node's socket; -1 with errno set when there is none (ECONNREFUSED:
// nobody listens there any more). A listener that does not take connections is not waited for.
int ConnectToNodeSocket(const std::string& path);

}  // namespace tessera::platform
