#include "platform/linux/run_directory.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A directory of ours that no other user may change: a symbolic link or another user's
// directory planted in /tmp would hand watchers' terminals to whoever planted it.
bool OursAlone(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool Private(const std::string& path, std::string& problem) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    problem = path + ": not a private directory of this user's";
    return false;
  }
  return true;
}

}  // namespace

std::string OwnRunDirectory(std::string& problem) {
  const std::string uid = std::to_string(::geteuid());
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/' && OursAlone(xdg))
    base = xdg;
  else if (OursAlone("/run/user/" + uid))
    base = "/run/user/" + uid;
  const std::string path = base.empty() ? "/tmp/hrrmph-" + uid : base + "/hrrmph";
  return Private(path, problem) ? path : std::string();
}

std::vector<std::string> WatchDirectories() {
  std::vector<std::string> found;
  std::string problem;
  if (std::string own = OwnRunDirectory(problem); !own.empty()) found.push_back(own);
  if (::geteuid() != 0) return found;
  for (const char* pattern : {"/run/user/*/hrrmph", "/tmp/hrrmph-*"}) {
    glob_t matches{};
    if (::glob(pattern, 0, nullptr, &matches) == 0)
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
        std::string path = matches.gl_pathv[i];
        struct stat st{};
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
