// Where a running node offers its console to watchers: a directory only the door's user can enter.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tessera::platform {

// $XDG_RUNTIME_DIR/<door>, else /run/user/<uid>/<door>, else /tmp/<door>-<uid>: created 0700 when
// missing and used only when it is a directory of this user's that nobody else may write to.
// Each door (its command name, "hrrmph") has its own, so two doors' node 1 never meet. When
// another user holds the name in /tmp, a private stand-in beside it ("/tmp/<door>-<uid>.XXXXXX",
// the first there is or a new one) is used, and `problem` says so and where.
// "" with `problem` set when no such directory can be had.
std::string OwnRunDirectory(std::string& problem, const std::string& door);

// A run directory a watcher looks in, and the user whose it is: only that user's doors may
// listen there.
struct RunDirectory {
  std::string path;
  uid_t owner;
};
// The run directories a watcher of the door looks in: its own and its stand-ins in /tmp; root's
// look into every user's as well, but only those owned by the user they are named for and
// writable by nobody else, so a directory planted in /tmp by another user is never read.
// `problem` says why the watcher's own directory is not one (another user's, say).
std::vector<RunDirectory> WatchDirectories(const std::string& door, std::string& problem);

// The socket of node `node` offered by process `pid` in `directory`: nodes that share a number
// (drop files that carry none, two hosts counting alike) each have their own.
std::string NodeSocketPath(const std::string& directory, int node, pid_t pid);
// The node and process a socket's name gives; false for any other name.
bool ParseNodeSocketName(const std::string& name, int& node, pid_t& pid);

// A non-blocking connection to a node's socket; -1 with errno set when there is none (ECONNREFUSED:
// nobody listens there any more). A listener that does not take connections is not waited for.
int ConnectToNodeSocket(const std::string& path);

}  // namespace tessera::platform
