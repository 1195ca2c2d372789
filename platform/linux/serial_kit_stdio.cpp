// The connection a BBS host hands a door on standard input and output: a socket, a pipe pair or
// a pseudo-terminal.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/serial_kit_line.h"

namespace tessera::platform {
namespace {

bool Readable(int flags) { return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR; }
bool Writable(int flags) { return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR; }

class StdioLine final : public Line {
 public:
  StdioLine(int in_flags, int out_flags, const LineSettings& settings) : in_flags_(in_flags), out_flags_(out_flags) {
    // The door echoes what the caller types itself, and a caller's Ctrl-C is a key, not the end
    // of the door: a terminal on standard input goes raw like a tty port.
    saved_valid_ = MakeTerminalRaw(STDIN_FILENO, settings, saved_);
    fcntl(STDIN_FILENO, F_SETFL, in_flags_ | O_NONBLOCK);
    fcntl(STDOUT_FILENO, F_SETFL, out_flags_ | O_NONBLOCK);
  }
  // The descriptors stay open: the caller must still be there after the idle refresh, and the
  // host takes them back afterwards. Both may share one open file with the host, so its flags
  // go back as they were.
  ~StdioLine() override {
    if (saved_valid_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    fcntl(STDOUT_FILENO, F_SETFL, out_flags_);
    fcntl(STDIN_FILENO, F_SETFL, in_flags_);
  }
  StdioLine(const StdioLine&) = delete;
  StdioLine& operator=(const StdioLine&) = delete;

  int ReadDescriptor() const override { return STDIN_FILENO; }
  int WriteDescriptor() const override { return STDOUT_FILENO; }
  bool ModemCarrierOff() override { return false; }
  bool WatchesModemSignals() const override { return false; }
  void DiscardKernelInput() override {
    if (saved_valid_) tcflush(STDIN_FILENO, TCIFLUSH);
  }
  void DiscardKernelOutput() override {
    if (isatty(STDOUT_FILENO)) tcflush(STDOUT_FILENO, TCOFLUSH);
  }
  // Nothing to let go of: the descriptors are the host's and stay open, and the terminal stays
  // raw through the refresh, so a Ctrl-C then is still a key and not a SIGINT.
  void Suspend() override {}
  bool Resume(std::string&) override { return true; }
  bool SuspendCloses() const override { return false; }

 private:
  int in_flags_, out_flags_;
  termios saved_{};
  bool saved_valid_ = false;
};

}  // namespace

std::unique_ptr<Line> OpenStdioLine(const LineSettings& settings) {
  int in_flags = fcntl(STDIN_FILENO, F_GETFL);
  int out_flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (in_flags < 0 || out_flags < 0 || !Readable(in_flags) || !Writable(out_flags)) return nullptr;
  return std::make_unique<StdioLine>(in_flags, out_flags, settings);
}

}  // namespace tessera::platform
