/*
 * Finds the directory where a door's node sockets live, for the node that owns it and for
 * watchers. A runtime base has to pass OursAlone, with /tmp as the fallback; Private then creates
 * or checks the door's own directory. Both sides name it through DirectoryName, so they arrive at
 * the same path.
 */
#include "platform/run_directory.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A directory of ours that no other user may change: a symbolic link or another user's
// directory planted in /tmp would hand watchers' terminals to whoever planted it.
bool OursAlone(const std::string& path) {
  // lstat does not follow a symbolic link, so a link fails the S_ISDIR test even when its target
  // would pass.
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool Private(const std::string& path, std::string& problem) {
  // EEXIST is no failure: a directory left by an earlier run is reused if it passes the checks
  // below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  // Stricter than OursAlone: mode 0755 passes there but fails here, since any group or other bit
  // refuses it.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    problem = path + ": not a private directory of this user's";
    return false;
  }
  return true;
}

// The door's name becomes part of a path: anything but a plain name stays out of it.
std::string DirectoryName(const std::string& door) {
  std::string name = door;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  // A leading dot gets the prefix, so ".." becomes "door.." and cannot climb to the parent.
  return name.empty() || name[0] == '.' ? "door" + name : name;
}

}  // namespace

std::string OwnRunDirectory(std::string& problem, const std::string& door) {
  const std::string uid = std::to_string(::geteuid());
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/' && OursAlone(xdg))
    base = xdg;
  else if (OursAlone("/run/user/" + uid))
    base = "/run/user/" + uid;
  const std::string name = DirectoryName(door);
  const std::string path = base.empty() ? "/tmp/" + name + "-" + uid : base + "/" + name;
  return Private(path, problem) ? path : std::string();
}

std::vector<std::string> WatchDirectories(const std::string& door) {
  std::vector<std::string> found;
  std::string problem;
  const std::string own = OwnRunDirectory(problem, door);
  if (!own.empty()) found.push_back(own);
  if (::geteuid() != 0) return found;
  const std::string name = DirectoryName(door);
  for (const std::string& pattern : {"/run/user/*/" + name, "/tmp/" + name + "-*"}) {
    glob_t matches{};
    if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0)
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
        std::string path = matches.gl_pathv[i];
        struct stat st{};
        // The glob matches root's own directory again; found[0] already holds it.
        if (path == (found.empty() ? "" : found[0]) || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        found.push_back(path);
      }
    ::globfree(&matches);
  }
  return found;
}

std::string NodeSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

}  // namespace platform
