#include "platform/linux/run_directory.h"

#include <glob.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessera::platform {
namespace {

// A directory of `owner`'s that no other user may change: a symbolic link or another user's
// directory planted in /tmp would hand watchers' terminals to whoever planted it.
bool OwnedAlone(const std::string& path, uid_t owner) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner &&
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

// The number a part of a name gives when it is all digits and at most `most`; false for anything
// else ("x", "12a", "").
bool WholeNumber(const std::string& digits, unsigned long long most, unsigned long long& value) {
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoull(digits.c_str(), nullptr, 10);
  return value <= most;
}

// The door's name becomes part of a path: anything but a plain name stays out of it.
std::string DirectoryName(const std::string& door) {
  std::string name = door;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  return name.empty() || name[0] == '.' ? "door" + name : name;
}

// The user's directory in /tmp when the user has no runtime directory, else "" with the runtime
// directory's one in `in_runtime`.
std::string SharedTmpName(const std::string& door, std::string& in_runtime) {
  const std::string uid = std::to_string(::geteuid());
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/' && OwnedAlone(xdg, ::geteuid()))
    base = xdg;
  else if (OwnedAlone("/run/user/" + uid, ::geteuid()))
    base = "/run/user/" + uid;
  const std::string name = DirectoryName(door);
  in_runtime = base.empty() ? std::string() : base + "/" + name;
  return base.empty() ? "/tmp/" + name + "-" + uid : std::string();
}

// The stand-ins for `path` in /tmp: "<path>.<anything>" made private by this user, in name order.
std::vector<std::string> StandIns(const std::string& path) {
  std::vector<std::string> found;
  glob_t matches{};
  if (::glob((path + ".*").c_str(), 0, nullptr, &matches) == 0)
    for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
      struct stat st{};
      if (::lstat(matches.gl_pathv[i], &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
          (st.st_mode & 077) == 0)
        found.emplace_back(matches.gl_pathv[i]);
    }
  ::globfree(&matches);
  return found;
}

}  // namespace

std::string OwnRunDirectory(std::string& problem, const std::string& door) {
  std::string in_runtime;
  const std::string path = SharedTmpName(door, in_runtime);
  if (path.empty()) return Private(in_runtime, problem) ? in_runtime : std::string();
  if (Private(path, problem)) return path;
  // Any user may make a directory in /tmp, this user's name included, and so turn its watch off.
  // Its stand-in has a name nobody can foresee, so only this user can have made it, and a prefix
  // watchers look for; every door of the user takes the first there is.
  const std::string taken = problem;
  if (const std::vector<std::string> made = StandIns(path); !made.empty()) {
    problem = taken + "; offered in " + made.front() + " instead";
    return made.front();
  }
  std::string pattern = path + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    problem = taken + "; " + path + ".*: " + std::strerror(errno);
    return {};
  }
  problem = taken + "; offered in " + pattern + " instead";
  return pattern;
}

std::vector<RunDirectory> WatchDirectories(const std::string& door, std::string& problem) {
  std::vector<RunDirectory> found;
  std::string in_runtime;
  const std::string tmp = SharedTmpName(door, in_runtime);
  if (Private(tmp.empty() ? in_runtime : tmp, problem)) found.push_back({tmp.empty() ? in_runtime : tmp, ::geteuid()});
  // Stand-ins are looked in whether or not the directory is this user's now: a door started while
  // it was another's is still in one.
  if (!tmp.empty())
    for (const std::string& stand_in : StandIns(tmp)) found.push_back({stand_in, ::geteuid()});
  if (::geteuid() != 0) return found;
  // Each user's directory of this door, named for its uid: /run/user/<uid>/<door> (the user's
  // runtime directory and ours in it both the user's alone) and /tmp/<door>-<uid>.
  const std::string name = DirectoryName(door);
  struct Pattern {
    std::string glob;
    std::size_t uid_at;     // where the uid begins in a match
    std::string uid_until;  // what follows it
  };
  for (const Pattern& pattern : {Pattern{"/run/user/*/" + name, 10, "/" + name},
                                 Pattern{"/tmp/" + name + "-*", 6 + name.size(), ""}}) {
    glob_t matches{};
    if (::glob(pattern.glob.c_str(), GLOB_NOSORT, nullptr, &matches) == 0)
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
        const std::string path = matches.gl_pathv[i];
        std::size_t uid_length = path.size() - pattern.uid_at - pattern.uid_until.size();
        // A stand-in in /tmp ("<door>-<uid>.<made up>") is named for its user as well.
        if (pattern.uid_until.empty()) uid_length = std::min(uid_length, path.find('.', pattern.uid_at) - pattern.uid_at);
        unsigned long long uid = 0;
        if (!WholeNumber(path.substr(pattern.uid_at, uid_length), 0xfffffffeULL, uid) ||
            std::any_of(found.begin(), found.end(), [&path](const RunDirectory& own) { return own.path == path; }))
          continue;
        const uid_t owner = static_cast<uid_t>(uid);
        if (!pattern.uid_until.empty() && !OwnedAlone(path.substr(0, pattern.uid_at + uid_length), owner)) continue;
        if (OwnedAlone(path, owner)) found.push_back({path, owner});
      }
    ::globfree(&matches);
  }
  return found;
}

std::string NodeSocketPath(const std::string& directory, int node, pid_t pid) {
  return directory + "/node" + std::to_string(node) + "-" + std::to_string(pid) + ".sock";
}

bool ParseNodeSocketName(const std::string& name, int& node, pid_t& pid) {
  const std::string head = "node", tail = ".sock";
  const std::size_t dash = name.find('-');
  if (name.rfind(head, 0) != 0 || dash == std::string::npos || name.size() < dash + 1 + tail.size() ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  unsigned long long number = 0, process = 0;
  if (!WholeNumber(name.substr(head.size(), dash - head.size()), 65535, number) ||
      !WholeNumber(name.substr(dash + 1, name.size() - tail.size() - dash - 1), 0x7fffffffULL, process) ||
      process == 0)
    return false;
  node = static_cast<int>(number);
  pid = static_cast<pid_t>(process);
  return NodeSocketPath("", node, pid) == "/" + name;  // one spelling only: no "node04-..."
}

int ConnectToNodeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace tessera::platform
