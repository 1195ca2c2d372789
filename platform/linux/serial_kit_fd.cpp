// A connection the host left open for the door under a descriptor number: a socket, or a tty
// the host has already opened. The descriptor is the host's; the door borrows it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/serial_kit_line.h"

namespace tessera::platform {
namespace {

class DescriptorLine final : public Line {
 public:
  DescriptorLine(int fd, int flags, const LineSettings& settings) : fd_(fd), flags_(flags) {
    saved_valid_ = MakeTerminalRaw(fd_, settings, saved_);
    if (saved_valid_) {
      int bits = 0;
      modem_signals_ = ioctl(fd_, TIOCMGET, &bits) == 0;
    }
    // The sysop's shell and anything else the door starts must not hold the caller's line open.
    if (fd_ > STDERR_FILENO) fcntl(fd_, F_SETFD, fcntl(fd_, F_GETFD) | FD_CLOEXEC);
    fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  // Never closed, and never shut down: the host may still hold the same connection and carry on
  // with the caller, type-ahead included, once the door is done. The file status flags are
  // shared with the host's descriptor, so they go back exactly as they were.
  ~DescriptorLine() override {
    if (saved_valid_) RestoreHostSettings(fd_, saved_);
    fcntl(fd_, F_SETFL, flags_);
  }
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

  int ReadDescriptor() const override { return fd_; }
  int WriteDescriptor() const override { return fd_; }
  bool ModemCarrierOff() override { return modem_signals_ && DcdOff(fd_); }
  bool WatchesModemSignals() const override { return modem_signals_; }
  // A socket has no flush; the kit reads and drops what waits there instead.
  void DiscardKernelInput() override {
    if (saved_valid_) tcflush(fd_, TCIFLUSH);
  }
  void DiscardKernelOutput() override {
    if (saved_valid_) tcflush(fd_, TCOFLUSH);
  }
  // The idle refresh keeps the descriptor exactly as it is: the host's settings come back only
  // when the line is given back for good.
  void Suspend() override {}
  bool Resume(std::string&) override { return true; }
  bool SuspendCloses() const override { return false; }

 private:
  int fd_, flags_;
  termios saved_{};
  bool saved_valid_ = false;
  bool modem_signals_ = false;
};

}  // namespace

namespace {

// How long a host on a pseudo-terminal is given to read the door's last text, which nothing the
// door holds can count: a host's pump that stops reading when the door exits wakes for the text
// at once, and reads it in this while.
constexpr int kUncountedLineMs = 150;

// Unix 98 pseudo-terminal slaves (/dev/pts/N).
bool PseudoTerminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

// What was written on fd and is not yet taken by the far end, where the descriptor can tell: a
// socket's send queue, a terminal's output queue, what a pipe holds. None where it cannot: a
// pseudo-terminal keeps its count on the host's side.
std::optional<int> Untaken(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  int count = 0;
  if (S_ISSOCK(st.st_mode)) return ioctl(fd, SIOCOUTQ, &count) == 0 ? count : 0;
  if (S_ISFIFO(st.st_mode)) return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
  if (!S_ISCHR(st.st_mode) || !isatty(fd)) return 0;
  if (PseudoTerminal(st.st_rdev)) return std::nullopt;
  return ioctl(fd, TIOCOUTQ, &count) == 0 ? count : 0;
}

}  // namespace

void LetSentDataLeave(int fd, int max_ms) {
  std::optional<int> untaken = Untaken(fd);
  const int limit = untaken ? max_ms : std::min(max_ms, kUncountedLineMs);
  for (int waited = 0; waited < limit && (!untaken || *untaken > 0); waited += 20) {
    pollfd gone{fd, 0, 0};  // POLLHUP and POLLERR are reported unasked: the far end has gone
    if (poll(&gone, 1, 20) > 0) return;
    if (untaken) untaken = Untaken(fd);
  }
}

bool HandedOver(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags != -1 && (flags & FD_CLOEXEC) == 0;
}

std::string NotHandedOver(int fd) {
  if (fcntl(fd, F_GETFD) == -1) return "handle " + std::to_string(fd) + " is not an open descriptor";
  return "handle " + std::to_string(fd) + " is the door's own, not one the host handed over";
}

std::unique_ptr<Line> OpenDescriptorLine(int fd, const LineSettings& settings, std::string& problem) {
  const std::string name = "handle " + std::to_string(fd);
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0) {
    problem = name + " is not an open descriptor";
    return nullptr;
  }
  if ((flags & O_ACCMODE) != O_RDWR) {
    problem = name + " is not open for reading and writing";
    return nullptr;
  }
  return std::make_unique<DescriptorLine>(fd, flags, settings);
}

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace tessera::platform
