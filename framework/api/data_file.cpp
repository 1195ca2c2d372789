#include "tessera/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "framework/api/visit.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/linux/door_error.h"
#include "platform/linux/file_walk.h"
#include "platform/linux/files.h"
#include "platform/machine/dos_services.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// A door's data file may grow well past any host's file, but never without bound.
constexpr std::size_t kDataFileLimit = 64 * 1024 * 1024;
// How often a node waiting for another's lock looks again.
constexpr int kLockRetryMs = 20;
// When the caller is told what the door waits for, and when it gives up: another node holds a
// lock for the moment its update takes, so a lock held this long is held by something else.
constexpr int kLockNoticeMs = 1000;
constexpr int kLockLimitMs = 20000;

// The lock on a data file, held from construction to destruction. flock(2) goes with the
// descriptor, so a node that dies holding it frees it for the next. A lock needs only a read
// descriptor, so its file is private to the door's user and group: one any user may open, any
// user may hold, and every node would wait on it.
class FileLock {
 public:
  FileLock(VisitState& visit, const std::string& path, std::string_view name) {
    platform::WalkedFile lock;
    try {
      lock = platform::OpenWalked(path, {.flags = O_RDWR | O_CREAT, .mode = 0660, .any_case = false});
    } catch (const DoorError& e) {
      // Another node's user made it, in the door's group: a lock needs no write access.
      if (e.number != errnum::kPermissionDenied) throw;
      lock = platform::OpenWalked(path, {.flags = O_RDONLY, .any_case = false});
    }
    if ((lock.st.st_mode & 07) != 0 &&
        (lock.st.st_uid != ::geteuid() || ::fchmod(lock.fd.get(), lock.st.st_mode & 0770) != 0))
      throw DoorError{errnum::kPermissionDenied};
    fd_ = std::move(lock.fd);
    int waited = 0;
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) platform::ThrowErrno(errno);
      if (waited == kLockNoticeMs)
        Tell(visit, "Another node is using " + std::string(name) + ", one moment...");
      if (waited >= kLockLimitMs) {
        Tell(visit, std::string(name) + " stays busy: the door goes on without it.");
        throw DoorError{errnum::kPermissionDenied};
      }
      // The caller's visit goes on being guarded while another node holds the lock.
      GuardSession(visit, visit.clock.LastActivityTime);
      EndWhenNobodyIsLeft(visit);
      platform::Pause(visit.os, kLockRetryMs);
      waited += kLockRetryMs;
    }
  }

 private:
  static void Tell(VisitState& visit, const std::string& line) {
    ColourWrite(visit, line, {.foreground = 14, .new_line = true});
    FlushCallerOutput(visit);
  }

  platform::Descriptor fd_;
};

}  // namespace

std::string DataFilePath(const Door& door, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    throw std::invalid_argument("a door's data file is named without a folder: " + std::string(name));
  // The command line's path may name its folder in another letter case: found under its real name.
  const std::string config = platform::ResolvePath(detail::DoorAccess::Of(door).state.setup.ConfigPath);
  return platform::InFolder(platform::ParentFolder(config), std::string(name));
}

namespace {

// None when the file is not there yet; another user's link at its name is refused (70).
std::vector<std::string> LinesOf(const std::string& path) {
  const platform::RegularFile file = platform::OpenIfRegular(path);
  if (!file.valid()) return {};
  if (file.size > kDataFileLimit) throw DoorError{errnum::kBadFileName};
  return platform::SplitLines(platform::ReadToEnd(file.fd, kDataFileLimit)).lines;
}

}  // namespace

std::vector<std::string> ReadDataLines(Door& door, std::string_view name) { return LinesOf(DataFilePath(door, name)); }

void UpdateDataLines(Door& door, std::string_view name,
                     const std::function<void(std::vector<std::string>& lines)>& change) {
  const std::string path = DataFilePath(door, name);
  FileLock lock(detail::DoorAccess::Of(door).state, path + ".lock", name);
  std::vector<std::string> lines = LinesOf(path);
  change(lines);
  platform::ReplaceFile(path, platform::JoinLines(lines, platform::LineEnds::Lf));
}

}  // namespace tessera
