// What the serial-kit tests share: opening the kit, reading either end of a line, pseudo-
// terminals, socket pairs, children for tests that rearrange descriptors or take signals.
#pragma once

#include "platform/linux/linux_serial_kit.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/keyboard.h"
#include "tests/unit/wait_until.h"

namespace tessera::platform::serial_kit_fixture {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

inline constexpr std::int16_t kFossil = 1, kDirect = 0;

inline void Open(LinuxSerialKit& kit, std::int16_t port, std::int16_t& word, std::int16_t fossil) {
  kit.OpenPort(port, word, {}, fossil);
}

inline std::int16_t OpenDirect(LinuxSerialKit& kit, std::int16_t port = 1) {
  std::int16_t irq = 0;
  Open(kit, port, irq, kDirect);
  return irq;
}

inline std::int16_t OpenFossil(LinuxSerialKit& kit) {
  std::int16_t answer = -1;
  Open(kit, 1, answer, kFossil);
  return answer;
}

// Collects `count` bytes from the kit, sleeping in WaitForInput in between.
inline std::string ReadFromKit(LinuxSerialKit& kit, std::size_t count) {
  NoKeyboard keyboard;
  std::string got;
  auto give_up = Steady::now() + 5s;
  while (got.size() < count && Steady::now() < give_up) {
    kit.WaitForInput(keyboard, 200);
    while (got.size() < count && kit.ByteWaiting()) got += static_cast<char>(kit.ReadByte());
  }
  return got;
}

// Reads `count` bytes from a plain descriptor, for the far end of the line.
inline std::string ReadFromFd(int fd, std::size_t count) {
  std::string got;
  auto give_up = Steady::now() + 5s;
  while (got.size() < count && Steady::now() < give_up) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

inline void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() { CloseMaster(); }
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
};

class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1); else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A sysop keyboard that is only a descriptor to wake on.
class PipeKeyboard final : public Keyboard {
 public:
  explicit PipeKeyboard(int fd) : fd_(fd) {}
  std::string ReadKey() override { return {}; }
  bool KeyPending() override { return false; }
  bool WaitForKey(int) override { return false; }
  int WaitDescriptor() override { return fd_; }

 private:
  int fd_;
};

// Types a flow-control key (Ctrl-S or Ctrl-Q) on the far end of a pty and waits until the line
// discipline has acted on it: the master, in packet mode meanwhile, is told the slave's output
// stopped or started. Nothing may be waiting on the master to be read while it is in packet mode.
inline bool TypeFlowKey(int master, char key) {
  int on = 1;
  if (ioctl(master, TIOCPKT, &on) != 0) return false;
  const bool typed = write(master, &key, 1) == 1;
  const int want = key == '\x13' ? TIOCPKT_STOP : TIOCPKT_START;
  bool acted = false;
  const auto give_up = Steady::now() + 5s;
  while (typed && !acted && Steady::now() < give_up) {
    pollfd status{master, POLLIN | POLLPRI, 0};
    if (poll(&status, 1, 100) <= 0) continue;
    unsigned char packet = 0;
    if (read(master, &packet, 1) == 1) acted = (packet & want) != 0;
  }
  int off = 0;
  ioctl(master, TIOCPKT, &off);
  return acted;
}

// Tests that rearrange descriptors 0 and 1 or take signals run in a child, so the test runner's
// own output and signal handling stay untouched. The child reports a failed check on stderr and
// exits non-zero.
#define CHILD_CHECK(condition)                                                            \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: child check failed: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                                                           \
    }                                                                                     \
  } while (0)

inline int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

inline void ExpectChildPasses(const std::function<int()>& body) {
  int status = RunInChild(body);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Puts `in` on descriptor 0 and `out` on descriptor 1 (in the child).
inline void InstallStdio(int in, int out) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
}

// What a caller meets on the line while the door holds it: no echo, no signal keys, no CR/LF
// translation.
inline bool DoorsMode(const termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | INLCR | IGNCR)) == 0 &&
         (t.c_oflag & OPOST) == 0;
}

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         (a.c_cflag & ~static_cast<tcflag_t>(HUPCL)) == (b.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

inline std::string Iac(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// A connection whose far end takes little at a time: small buffers on the host's side out and
// the client's side in.
inline bool SlowSocketPair(int& client, int& host) {
  int s[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) return false;
  client = s[0], host = s[1];
  const int small = 4096;
  setsockopt(host, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  return true;
}

inline bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

class DirectPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.slave.empty());
    observer = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
  }
  void TearDown() override { close(observer); }

  termios SlaveSettings() const {
    termios t{};
    tcgetattr(observer, &t);
    return t;
  }

  Pty pty;
  EnvScope com1{"COM1", pty.slave};
  int observer = -1;  // our own view of the slave, to read its settings
};

}  // namespace tessera::platform::serial_kit_fixture
