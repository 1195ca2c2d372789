// A door's own data, shared by every node: a text file beside the door's configuration file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/door.h"

namespace tessera {

// Where the door's file `name` lives: the folder of the configuration file the door was started
// with ("VOTES.DAT" beside /bbs/node1/door.cfg is /bbs/node1/VOTES.DAT). `name` is a plain file
// name; one with a "/" or that is "." or ".." is refused (std::invalid_argument).
std::string DataFilePath(const Door& door, std::string_view name);

// The file's lines (UTF-8 as the door wrote them, without their line ends); none when the file
// is not there yet. A reader never sees half a file: it is only ever replaced whole. The file is
// opened as the host's files are: another user's link at its name, or on the way, is refused
// (DoorError 70), and a FIFO or device is never waited on (it reads as no file).
std::vector<std::string> ReadDataLines(Door& door, std::string_view name);

// Reads the lines, lets `change` change them, and replaces the file with the result, all under
// a lock every node of every door in that folder takes for that file ("<name>.lock" beside it).
// Waiting for the lock, the visit is guarded as at any question: a caller who drops carrier or
// runs out of time ends the visit while it waits. After a second the caller is told what the door
// waits for; a lock held for 20 seconds is held by something other than a node's update, and the
// call ends with a line to the caller and DoorError 70. The lock file is private to the door's
// user and group (one that any user could open is refused, 70). The new file lands whole or not at all: a
// node killed while it holds the lock leaves the old file, and its lock goes with its process.
// A file that cannot be written is a run-time error (DoorError 70, 61 disk full...).
void UpdateDataLines(Door& door, std::string_view name,
                     const std::function<void(std::vector<std::string>& lines)>& change);

}  // namespace tessera
