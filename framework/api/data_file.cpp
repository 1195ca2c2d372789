#include "tessera/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "framework/api/visit.h"
#include "framework/core/platform_access.h"
#include "framework/lifecycle/session_guard.h"
#include "platform/linux/door_error.h"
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

// The lock on a data file, held from construction to destruction. flock(2) goes with the
// descriptor, so a node that dies holding it frees it for the next.
class FileLock {
 public:
  FileLock(VisitState& visit, const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Another user's node made it: a lock needs no write access.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) platform::ThrowErrno(errno);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        const int error = errno;
        ::close(fd_);
        platform::ThrowErrno(error);
      }
      // The caller's visit goes on being guarded while another node holds the lock.
      GuardSession(visit, visit.clock.LastActivityTime);
      if (!visit.caller.LocalMode && Kit().CarrierGone()) HandleCarrierLoss(visit);
      platform::Pause(kLockRetryMs);
    }
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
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

std::vector<std::string> ReadDataLines(Door& door, std::string_view name) {
  const std::string path = DataFilePath(door, name);
  if (!platform::FileExists(path)) return {};
  return platform::ReadTextLines(path, kDataFileLimit).lines;
}

void UpdateDataLines(Door& door, std::string_view name,
                     const std::function<void(std::vector<std::string>& lines)>& change) {
  const std::string path = DataFilePath(door, name);
  FileLock lock(detail::DoorAccess::Of(door).state, path + ".lock");
  std::vector<std::string> lines =
      platform::FileExists(path) ? platform::ReadTextLines(path, kDataFileLimit).lines : std::vector<std::string>{};
  change(lines);
  platform::ReplaceFile(path, platform::JoinLines(lines, platform::LineEnds::Lf));
}

}  // namespace tessera
