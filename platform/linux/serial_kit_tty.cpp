// A direct port: a tty device named by the environment or by the port number.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/serial_kit_line.h"

namespace tessera::platform {
namespace {

speed_t SpeedCode(std::int32_t speed) {
  switch (speed) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

std::string DevicePath(int port) {
  std::string name = "COM" + std::to_string(port);
  if (const char* path = std::getenv(name.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(port - 1);
}

// Opens a port device the way the kit needs it. O_NOCTTY: the port must never become our
// controlling terminal, or its hang-up would be delivered as a signal to whatever shell the sysop
// starts from the door. O_NONBLOCK: the open must not wait for carrier, and nothing the kit does
// may block.
int OpenDevice(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

// Which device would not open and why, from errno.
std::string DeviceProblem(int port, const std::string& path) {
  return "COM" + std::to_string(port) + " (" + path + "): " + std::strerror(errno);
}

class TtyLine final : public Line {
 public:
  TtyLine(int fd, int port, std::string path, const LineSettings& settings)
      : fd_(fd), port_(port), path_(std::move(path)), settings_(settings) {
    saved_valid_ = tcgetattr(fd_, &saved_) == 0;
    TakeUp();
  }
  ~TtyLine() override {
    // A line suspended for the refresh is opened once more, only to give the host its settings.
    if (fd_ < 0) fd_ = OpenDevice(path_);
    if (fd_ < 0) return;
    if (saved_valid_) RestoreHostSettings(fd_, saved_);
    close(fd_);
  }
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  int ReadDescriptor() const override { return fd_; }
  int WriteDescriptor() const override { return fd_; }
  bool ModemCarrierOff() override { return modem_signals_ && DcdOff(fd_); }
  bool WatchesModemSignals() const override { return modem_signals_; }
  void DiscardKernelInput() override { tcflush(fd_, TCIFLUSH); }
  void DiscardKernelOutput() override { tcflush(fd_, TCOFLUSH); }
  // HUPCL is already off, so this close leaves the caller connected, and the line keeps the
  // door's settings: nothing puts the host's back until the line is destroyed.
  void Suspend() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool SuspendCloses() const override { return true; }
  bool Resume(std::string& problem) override {
    if (fd_ >= 0) return true;
    fd_ = OpenDevice(path_);
    if (fd_ < 0) {
      problem = DeviceProblem(port_, path_);
      return false;
    }
    TakeUp();
    return true;
  }

 private:
  // The door's mode comes from the host's saved settings, never from what the line shows now
  // (after a suspend that is the door's own mode already).
  void TakeUp() {
    if (saved_valid_) {
      termios raw = saved_;
      MakeRawLine(raw, settings_);
      tcsetattr(fd_, TCSANOW, &raw);
    }
    // A pseudo-terminal refuses TIOCMGET; that is how a line without modem signals shows.
    int bits = 0;
    modem_signals_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  }

  int fd_;
  int port_;
  std::string path_;
  LineSettings settings_;
  termios saved_{};
  bool saved_valid_ = false;
  bool modem_signals_ = false;
};

}  // namespace

bool MakeTerminalRaw(int fd, const LineSettings& line, termios& saved) {
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  MakeRawLine(raw, line);
  tcsetattr(fd, TCSANOW, &raw);
  return true;
}

void RestoreHostSettings(int fd, const termios& saved) {
  termios restore = saved;
  restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tcsetattr(fd, TCSANOW, &restore);
}

bool DcdOff(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return true;  // the device went away
  return (bits & TIOCM_CAR) == 0;
}

void MakeRawLine(termios& t, const LineSettings& line) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                      IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | HUPCL | CRTSCTS);
  t.c_cflag |= CREAD;
  switch (line.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (line.parity == 1 || line.parity == 2) {
    t.c_cflag |= PARENB;
    if (line.parity == 1) t.c_cflag |= PARODD;
    t.c_iflag |= INPCK;
  }
  if ((line.flow_control & 1) != 0) t.c_iflag |= IXON | IXOFF;
  if ((line.flow_control & 2) != 0) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (speed_t code = SpeedCode(line.speed); code != B0) {
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
}

std::unique_ptr<Line> OpenTtyLine(int port, const LineSettings& settings, std::string& problem) {
  const std::string path = DevicePath(port);
  int fd = OpenDevice(path);
  if (fd < 0) {
    problem = DeviceProblem(port, path);
    return nullptr;
  }
  return std::make_unique<TtyLine>(fd, port, path, settings);
}

}  // namespace tessera::platform
