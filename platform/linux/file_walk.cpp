#include "platform/linux/file_walk.h"

#include <dirent.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/linux/door_error.h"

namespace tessera::platform {
namespace {

// Every link is met by the walk itself; a FIFO or device never blocks the open; a terminal never
// becomes the door's controlling terminal by it.
constexpr int kEveryOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Links followed, and names looked for in other letter cases, before a path counts as a loop.
constexpr int kMaxDetours = 40;

// One call for a path with no link at all: the kernel refuses every link on the way, so the
// common case needs no walk of ours. -1 with errno as the kernel says (ENOSYS where it has no
// openat2: the walk does it all then).
int OpenWithoutLinks(int dir, const char* path, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = 0;
  do {
    fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// The errors after which a name-at-a-time walk may still find the file: a link to check, a name
// in another letter case or with backslashes, a kernel without openat2 (or a filter refusing it).
bool WalkMayFind(int error) {
  return error == ELOOP || error == ENOENT || error == ENOTDIR || error == ENOSYS || error == EPERM;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t next = std::min(text.find('/', pos), text.size());
    if (next > pos) parts.push_back(text.substr(pos, next - pos));
    pos = next + 1;
  }
  return parts;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

struct stat StatOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) ThrowErrno(errno);
  return st;
}

Descriptor OpenPath(int dir, const char* name, int flags = 0) {
  Descriptor fd(::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | flags));
  if (!fd.valid()) ThrowErrno(errno);
  return fd;
}

// A link is followed only when it is the door's user's, root's or the owner's of the folder
// holding it, who could point it anywhere anyway; one planted by anyone else could aim the door
// at any file it may read or write.
bool TrustedLink(const struct stat& link, const struct stat& holder) {
  return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == holder.st_uid;
}

class Walk {
 public:
  explicit Walk(const OpenHow& how) : how_(how) {}

  // From the working folder, or the root for a path that starts there.
  void Start(const std::string& name) {
    absolute_ = !name.empty() && name[0] == '/';
    dir_ = OpenPath(AT_FDCWD, absolute_ ? "/" : ".", O_DIRECTORY);
    Push(name);
  }

  // From a folder the kernel has already reached without a link: what remains is its last name.
  void StartIn(Descriptor dir, const std::string& folder, const std::string& last) {
    absolute_ = !folder.empty() && folder[0] == '/';
    dir_ = std::move(dir);
    for (const std::string& part : Split(folder)) Enter(part);
    pending_.push_back(last);
  }

  WalkedFile File() {
    for (;;) {
      // Nothing left to open: the name, or a link on the way, named a folder ("/", "a/..", "\\").
      if (pending_.empty()) throw DoorError{errnum::kBadFileName};
      std::string part = std::move(pending_.back());
      pending_.pop_back();
      if (pending_.empty() && (part == "." || part == "..")) throw DoorError{errnum::kBadFileName};
      if (!pending_.empty()) {
        Step(part);
        continue;
      }
      Descriptor file(::openat(dir_.get(), part.c_str(), (how_.flags & ~O_CREAT) | kEveryOpen));
      bool created = false;
      if (!file.valid()) {
        const int error = errno;
        if (error == ELOOP) {
          Descriptor link = OpenPath(dir_.get(), part.c_str());
          const struct stat st = StatOf(link.get());
          if (!S_ISLNK(st.st_mode)) ThrowErrno(ELOOP);
          if (!how_.follow_last) throw DoorError{errnum::kPermissionDenied};
          Follow(link, st);
          continue;
        }
        if (error == ENOENT && Retry(part)) continue;
        if (error != ENOENT) ThrowErrno(error);
        if ((how_.flags & O_CREAT) == 0) {
          if (!how_.missing_ok) ThrowErrno(ENOENT);
          return Result(Descriptor(), part);
        }
        file = Descriptor(::openat(dir_.get(), part.c_str(), how_.flags | kEveryOpen, how_.mode));
        if (!file.valid()) ThrowErrno(errno);
        created = true;
      }
      WalkedFile found = Result(std::move(file), part);
      found.created = created;
      found.st = StatOf(found.fd.get());
      if (!S_ISREG(found.st.st_mode)) throw DoorError{errnum::kBadFileName};
      return found;
    }
  }

  Descriptor Folder() {
    while (!pending_.empty()) {
      std::string part = std::move(pending_.back());
      pending_.pop_back();
      Step(part);
    }
    return std::move(dir_);
  }

 private:
  // A name on the way to the last one: a folder to enter, or a link to follow.
  void Step(const std::string& part) {
    if (part == "." || part == "..") {
      if (part == "..") dir_ = OpenPath(dir_.get(), "..", O_DIRECTORY);
      Enter(part);
      return;
    }
    Descriptor next(::openat(dir_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int error = errno;
      if (error == ENOENT && Retry(part)) return;
      // A folder missing on the way is "Path not found", not "File not found".
      ThrowErrno(error == ENOENT ? ENOTDIR : error);
    }
    const struct stat st = StatOf(next.get());
    if (S_ISLNK(st.st_mode)) {
      Follow(next, st);
    } else if (S_ISDIR(st.st_mode)) {
      dir_ = std::move(next);
      Enter(part);
    } else {
      ThrowErrno(ENOTDIR);
    }
  }

  // The link is judged against the folder it was found in, the one the walk holds now.
  void Follow(const Descriptor& link, const struct stat& st) {
    if (++detours_ > kMaxDetours) ThrowErrno(ELOOP);
    if (!TrustedLink(st, StatOf(dir_.get()))) throw DoorError{errnum::kPermissionDenied};
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(link.get(), "", target, sizeof target);
    if (n < 0) ThrowErrno(errno);
    if (n == 0) ThrowErrno(ENOENT);
    if (static_cast<std::size_t>(n) >= sizeof target) ThrowErrno(ENAMETOOLONG);
    const std::string text(target, static_cast<std::size_t>(n));
    if (text[0] == '/') {
      dir_ = OpenPath(AT_FDCWD, "/", O_DIRECTORY);
      absolute_ = true;
      walked_.clear();
    }
    Push(text);
  }

  // A name missing as written: the same name in another letter case (sysops' files are lower
  // case, the framework capitalises), then its backslashes as separators.
  bool Retry(const std::string& part) {
    if (++detours_ > kMaxDetours) return false;
    if (how_.any_case) {
      const std::string match = MatchInFolder(dir_.get(), part);
      if (!match.empty() && match != part) {
        pending_.push_back(match);
        return true;
      }
    }
    if (part.find('\\') == std::string::npos) return false;
    std::string slashed = part;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    Push(slashed);
    return true;
  }

  void Push(const std::string& text) {
    const std::vector<std::string> parts = Split(text);
    pending_.insert(pending_.end(), parts.rbegin(), parts.rend());
  }

  // What the walk has entered names no link, so going up is taking its last name off.
  void Enter(const std::string& part) {
    if (part == ".") return;
    if (part == ".." && !walked_.empty() && walked_.back() != "..")
      walked_.pop_back();
    else if (part != ".." || !absolute_)
      walked_.push_back(part);
  }

  WalkedFile Result(Descriptor file, const std::string& name) {
    WalkedFile found;
    found.fd = std::move(file);
    found.name = name;
    found.path = absolute_ ? "/" : "";
    for (const std::string& part : walked_) found.path += part + "/";
    found.path += name;
    if (how_.folder) found.dir = std::move(dir_);
    return found;
  }

  const OpenHow& how_;
  Descriptor dir_;                     // the folder the walk is in, reached without a link
  bool absolute_ = false;
  std::vector<std::string> walked_;    // its names from the start
  std::vector<std::string> pending_;   // the names still to walk, the next one last
  int detours_ = 0;
};

}  // namespace

std::string MatchInFolder(int folder, const std::string& part) {
  const std::string lower = Lower(part);
  struct stat st{};
  if (lower != part && ::fstatat(folder, lower.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return lower;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return {};
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return {};
  }
  std::string found;
  while (const dirent* entry = ::readdir(d))
    if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  ::closedir(d);
  return found;
}

WalkedFile OpenWalked(const std::string& name, const OpenHow& how) {
  if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{errnum::kBadFileName};
  Walk walk(how);
  const std::size_t slash = name.find_last_of('/');
  if (!how.folder) {
    // A file to read or write needs no folder: one call where no link is on the path.
    Descriptor file(OpenWithoutLinks(AT_FDCWD, name.c_str(), (how.flags & ~O_CREAT) | kEveryOpen));
    if (file.valid()) {
      WalkedFile found;
      found.st = StatOf(file.get());
      if (!S_ISREG(found.st.st_mode)) throw DoorError{errnum::kBadFileName};
      found.fd = std::move(file);
      found.path = name;
      found.name = slash == std::string::npos ? name : name.substr(slash + 1);
      return found;
    }
    if (!WalkMayFind(errno)) ThrowErrno(errno);
    walk.Start(name);
  } else if (slash == std::string::npos) {
    walk.StartIn(OpenPath(AT_FDCWD, ".", O_DIRECTORY), "", name);
  } else {
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    Descriptor dir(OpenWithoutLinks(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY));
    if (dir.valid() && slash + 1 < name.size()) {
      walk.StartIn(std::move(dir), folder, name.substr(slash + 1));
    } else {
      if (!dir.valid() && !WalkMayFind(errno)) ThrowErrno(errno);
      walk.Start(name);
    }
  }
  return walk.File();
}

Descriptor OpenWalkedFolder(const std::string& name) {
  OpenHow how;
  Walk walk(how);
  try {
    walk.Start(name.empty() ? "." : name);
    return walk.Folder();
  } catch (const DoorError&) {
    return {};
  }
}

}  // namespace tessera::platform
