// Which terminal the sysop's console takes, and that a caller's line is never one of them.
#include "platform/console/sysop_terminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/unit/wait_until.h"

namespace {
// The device number of a process's controlling terminal (field 7 of its stat), 0 for none.
dev_t ControllingTerminal(pid_t process) {
  std::ifstream stat_file("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0, group = 0, session = 0, tty = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld %ld", &state, &parent, &group, &session, &tty) != 5) return 0;
  return static_cast<dev_t>(tty);
}
}  // namespace

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/curses_display.h"
#include "platform/linux/door_error.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/terminal/text_screen.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace {

using platform::OpenSysopTerminal;

// A pseudo-terminal pair. The test keeps the slave open too, so that reading the master never
// fails while no door has it open.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;

  explicit Pty(unsigned short rows = 25, unsigned short cols = 80) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    path = ::ptsname(master);
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);  // as a host leaves it: no echo of what the far end types
    ::tcsetattr(slave, TCSANOW, &mode);
    winsize size{rows, cols, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  std::string Drain() {
    std::string got;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Everything written on the slave so far: a mark the test writes behind it comes out last,
  // since the pty keeps the order of what is written on it.
  std::string DrainAll() {
    static constexpr char kMark[] = "\x1d(drained)\x1d";
    std::string got;
    if (::write(slave, kMark, sizeof kMark - 1) != static_cast<ssize_t>(sizeof kMark - 1)) return Drain();
    WaitUntil([&] {
      got += Drain();
      return got.find(kMark) != std::string::npos;
    }, std::chrono::seconds(5));
    const auto mark = got.find(kMark);
    if (mark != std::string::npos) got.erase(mark, sizeof kMark - 1);
    return got;
  }
};

// Bits of the door child's exit code.
constexpr int kAttached = 1, kHasDescriptor = 2, kGotKey = 4, kGotF10 = 8, kBroken = 64;

struct DoorRun {
  int result = -1;
  std::string on_caller_line;
  std::string on_console;
};

// What SYSOP_CONSOLE names.
enum class Named { Nothing, Caller, Other, DevTty, LinkToCaller };

struct Setting {
  const char* name;
  bool local_run;
  bool fossil;
  Named console;
  bool com1_is_caller;  // COM1 names the caller's own line
};

// Starts a door as Linux hosts start it: in a session of its own whose controlling terminal is
// the caller's pseudo-terminal, which is also its standard input, output and error. The door
// opens its console and draws a screen; then keys are typed on the terminal the test names.
DoorRun RunDoor(const Setting& setting, Pty& caller, Pty& console, Pty& typed_on, const std::string& keys) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int line = ::open(caller.path.c_str(), O_RDWR);  // becomes the controlling terminal
    if (line < 0) ::_exit(kBroken);
    ::dup2(line, 0);
    ::dup2(line, 1);
    ::dup2(line, 2);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
    ::unsetenv("SYSOP_CONSOLE");
    ::unsetenv("COM1");
    const std::string link = "/tmp/sysop_console_link_" + std::to_string(::getpid());
    if (setting.console == Named::Caller) ::setenv("SYSOP_CONSOLE", caller.path.c_str(), 1);
    if (setting.console == Named::Other) ::setenv("SYSOP_CONSOLE", console.path.c_str(), 1);
    if (setting.console == Named::DevTty) ::setenv("SYSOP_CONSOLE", "/dev/tty", 1);
    if (setting.console == Named::LinkToCaller) {
      if (::symlink(caller.path.c_str(), link.c_str()) != 0) ::_exit(kBroken);
      ::setenv("SYSOP_CONSOLE", link.c_str(), 1);
    }
    if (setting.com1_is_caller) ::setenv("COM1", caller.path.c_str(), 1);
    int result = 0;
    {
      platform::SysopTerminal terminal = OpenSysopTerminal(setting.local_run, setting.fossil);
      platform::TextScreen screen;
      screen.Print("SYSOP-ONLY STATUS");
      terminal.display->Draw(screen);
      terminal.display->Beep();
      if (::write(ready[1], "r", 1) != 1) ::_exit(kBroken);
      if (terminal.display->Attached()) result |= kAttached;
      if (terminal.keyboard->WaitDescriptor() != -1) result |= kHasDescriptor;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
      while (std::chrono::steady_clock::now() < until && !(result & kGotKey)) {
        terminal.keyboard->WaitForKey(100);
        const std::string key = terminal.keyboard->ReadKey();
        if (!key.empty()) result |= kGotKey;
        if (key == std::string("\0\x44", 2)) result |= kGotF10;
      }
    }
    if (setting.console == Named::LinkToCaller) ::unlink(link.c_str());
    ::_exit(result);
  }
  ::close(ready[1]);
  DoorRun run;
  bool typed = false;
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    run.on_caller_line += caller.Drain();
    run.on_console += console.Drain();
    if (::waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    pollfd watch[] = {{ready[0], POLLIN, 0}, {caller.master, POLLIN, 0}, {console.master, POLLIN, 0}};
    ::poll(watch, 3, 20);
    char signal_byte;
    if (!typed && (watch[0].revents & POLLIN) && ::read(ready[0], &signal_byte, 1) == 1) {
      typed = true;
      if (::write(typed_on.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    }
  }
  ::close(ready[0]);
  run.on_caller_line += caller.DrainAll();
  run.on_console += console.DrainAll();
  run.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(SysopTerminal, CallerLineIsNeverTheConsole) {
  const Setting settings[] = {
      {"/FD, no console named", false, true, Named::Nothing, false},
      {"/FD, console named as the caller's line", false, true, Named::Caller, false},
      {"/FD, console named /dev/tty", false, true, Named::DevTty, false},
      {"/FD, console named by a link to the caller's line", false, true, Named::LinkToCaller, false},
      {"LOCAL with /FD", true, true, Named::Nothing, false},
      {"port, no console named", false, false, Named::Nothing, false},
      {"port, console named as the caller's line", false, false, Named::Caller, false},
      {"port, console named /dev/tty", false, false, Named::DevTty, false},
      {"port, COM1 is the door's own terminal", false, false, Named::Nothing, true},
  };
  for (const Setting& setting : settings) {
    Pty caller, console;
    const DoorRun run = RunDoor(setting, caller, console, caller, "\x1b[15~");  // F5: the shell
    EXPECT_EQ(run.result, 0) << setting.name;
    EXPECT_EQ(run.on_caller_line, "") << setting.name;
  }
}

TEST(SysopTerminal, NamedConsoleDrawsAndReadsKeys) {
  Pty caller, console;
  const DoorRun run = RunDoor({"console", false, true, Named::Other, false}, caller, console, console, "\x1b[21~");
  EXPECT_EQ(run.result, kAttached | kHasDescriptor | kGotKey | kGotF10);
  EXPECT_NE(run.on_console.find("SYSOP-ONLY STATUS"), std::string::npos);
  EXPECT_EQ(run.on_caller_line, "");
}

TEST(SysopTerminal, LocalRunUsesTheDoorsOwnTerminal) {
  Pty own, unused;
  const DoorRun run = RunDoor({"local", true, false, Named::Nothing, false}, own, unused, own, "\x1bOP");
  EXPECT_EQ(run.result & (kAttached | kGotKey), kAttached | kGotKey);
  EXPECT_NE(run.on_caller_line.find("SYSOP-ONLY STATUS"), std::string::npos);
}

// 80 x 24 is a console (the status rows folded into one); anything smaller is told so in one
// line that stays, and the door goes on without a console.
TEST(SysopTerminal, TerminalSizeDecidesTheConsole) {
  struct Case {
    unsigned short rows, cols;
    bool console;
  };
  for (const Case& c : {Case{24, 80, true}, Case{43, 132, true}, Case{23, 80, false}, Case{24, 79, false}}) {
    Pty caller, console(c.rows, c.cols);
    const DoorRun run = RunDoor({"size", false, true, Named::Other, false}, caller, console, console, "x");
    const std::string size = std::to_string(c.cols) + " x " + std::to_string(c.rows);
    EXPECT_EQ(run.result & kAttached, c.console ? kAttached : 0) << size;
    EXPECT_EQ(run.on_console.find("SYSOP-ONLY") != std::string::npos, c.console) << size;
    EXPECT_EQ(run.on_console.find("The sysop console needs at least 80 x 24") != std::string::npos, !c.console)
        << size;
  }
}

// A console terminal that cannot be used says which and why, and is left exactly as it was;
// one that is used is given back as it was found.
TEST(SysopTerminal, UnusableConsoleSaysWhyAndIsLeftAsFound) {
  struct Case {
    const char* name;
    const char* sysop_term;
    bool missing_device;
    bool held_by_other_node;
    const char* problem;  // "" when the console is used
  };
  const Case cases[] = {
      {"usable", "xterm", false, false, ""},
      {"SYSOP_TERM unknown", "no-such-terminal", false, false, "unknown terminal type \"no-such-terminal\""},
      {"no such device", "xterm", true, false, "cannot open: No such file or directory"},
      {"another node's", "xterm", false, true, "in use by another node's console"},
  };
  for (const Case& c : cases) {
    Pty console;
    const std::string path = c.missing_device ? "/dev/no-such-console" : console.path;
    ::setenv("SYSOP_CONSOLE", path.c_str(), 1);
    ::setenv("SYSOP_TERM", c.sysop_term, 1);
    ::setenv("TERM", "no-such-terminal-either", 1);  // the caller's: never the console's
    const int other_node = c.held_by_other_node ? ::open(console.path.c_str(), O_RDWR | O_NOCTTY) : -1;
    if (other_node >= 0) {
      ASSERT_EQ(::flock(other_node, LOCK_EX), 0);
    }
    termios before{}, after{};
    ::tcgetattr(console.slave, &before);
    const int flags_before = ::fcntl(console.slave, F_GETFL);
    {
      platform::SysopTerminal terminal = OpenSysopTerminal(false, true);
      EXPECT_EQ(terminal.display->Attached(), *c.problem == '\0') << c.name;
      EXPECT_NE(terminal.problem.find(c.problem), std::string::npos) << c.name << ": " << terminal.problem;
      if (*c.problem != '\0') {
        EXPECT_EQ(terminal.problem.find("SYSOP_CONSOLE " + path), 0u) << terminal.problem;
      }
      platform::TextScreen screen;
      screen.Print("SHOWN");
      terminal.display->Draw(screen);
    }
    ::tcgetattr(console.slave, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.name;
    EXPECT_EQ(::fcntl(console.slave, F_GETFL), flags_before) << c.name;
    const std::string shown = console.Drain();
    EXPECT_EQ(shown.find("SHOWN") != std::string::npos, *c.problem == '\0') << c.name;
    if (other_node >= 0) ::close(other_node);
  }
  ::unsetenv("SYSOP_CONSOLE");
  ::unsetenv("SYSOP_TERM");
}

// Runs check in a child in a session of its own, with standard input and output on the pty's
// slave, which becomes the session's controlling terminal when controlling is set.
int InOwnSession(Pty& terminal, bool controlling, const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int fd = ::open(terminal.path.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY));
    if (fd < 0) ::_exit(kBroken);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

dev_t DeviceOfPath(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_rdev : 0;
}

TEST(CallerDevices, ControllingTerminalIsFoundWithoutOpeningIt) {
  Pty terminal;
  const dev_t device = DeviceOfPath(terminal.path);
  // Pseudo-terminal numbers past 255 take the kernel's split minor encoding; any pty checks the rest.
  EXPECT_EQ(InOwnSession(terminal, true, [&] { return platform::ControllingTerminalDevice() == device ? 0 : 1; }), 0);
  EXPECT_EQ(InOwnSession(terminal, false, [] { return platform::ControllingTerminalDevice() == 0 ? 0 : 1; }), 0);
}

TEST(CallerDevices, EveryDeviceTheCallerCanBeOnIsRefused) {
  Pty caller, port, other;
  const dev_t caller_device = DeviceOfPath(caller.path), port_device = DeviceOfPath(port.path);
  ::setenv("COM3", port.path.c_str(), 1);
  const platform::CallerLine serial{caller_device, 0, 0, platform::CallerPortDevices()};
  const platform::CallerLine fossil{0, caller_device, caller_device, {}};
  EXPECT_TRUE(platform::CallerCanBeOn(makedev(5, 0), fossil));  // /dev/tty, with no terminal to compare
  EXPECT_TRUE(platform::CallerCanBeOn(caller_device, serial));    // the controlling terminal
  EXPECT_TRUE(platform::CallerCanBeOn(caller_device, fossil));    // standard input and output
  EXPECT_TRUE(platform::CallerCanBeOn(port_device, serial));      // COM3, without /FD
  EXPECT_FALSE(platform::CallerCanBeOn(port_device, fossil));     // with /FD, COM3 holds no caller
  EXPECT_FALSE(platform::CallerCanBeOn(DeviceOfPath(other.path), serial));
  ::unsetenv("COM3");
}

TEST(CallerDevices, OwnTerminalIsTheSysopsOnlyWhenNoCallerCanBeOnIt) {
  Pty own;
  EXPECT_EQ(InOwnSession(own, false, [] { return platform::OwnTerminalIsTheSysops() ? 0 : 1; }), 0);
  EXPECT_EQ(InOwnSession(own, true, [] { return platform::OwnTerminalIsTheSysops() ? 1 : 0; }), 0);
  ::setenv("COM2", own.path.c_str(), 1);
  EXPECT_EQ(InOwnSession(own, false, [] { return platform::OwnTerminalIsTheSysops() ? 1 : 0; }), 0);
  ::unsetenv("COM2");
  // The pty is another session's controlling terminal: a login the host may hand to a caller.
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::setsid();
    if (::open(own.path.c_str(), O_RDWR) < 0) ::_exit(kBroken);
    ::pause();
    ::_exit(0);
  }
  // Once the holder has the pty as its controlling terminal, its stat names the pty's device.
  struct stat pty_device {};
  ASSERT_EQ(::stat(own.path.c_str(), &pty_device), 0);
  ASSERT_TRUE(WaitUntil([&] { return ControllingTerminal(holder) == pty_device.st_rdev; }, std::chrono::seconds(5)));
  EXPECT_EQ(InOwnSession(own, false, [] { return platform::OwnTerminalIsTheSysops() ? 1 : 0; }), 0);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(SysopTerminal, AWaitOnAConsoleThatHungUpSleeps) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TERM", "xterm", 1);
    auto console = std::make_unique<Pty>();
    std::string problem;
    auto display = platform::CursesDisplay::Open(::open(console->path.c_str(), O_RDWR | O_NOCTTY),
                                                 ::open(console->path.c_str(), O_RDWR | O_NOCTTY), "xterm",
                                                 platform::ConsoleCharset::kUnicode, problem);
    if (!display) ::_exit(kBroken);
    platform::TerminalKeyboard keyboard(*display);
    console.reset();  // the sysop's terminal goes away: every poll now says input and hang-up
    const double before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool key = keyboard.WaitForKey(600);
    const double spent = CpuSeconds() - before;
    const bool slept = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500);
    ::_exit(!key && slept && spent < 0.3 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the wait lasts its time without spinning";
}

// A display that records the shell's hand-over.
class RecordingDisplay final : public platform::Display {
 public:
  void Draw(const platform::TextScreen&) override { calls += "D"; }
  void Beep() override {}
  void Suspend() override { calls += "S"; }
  void Resume() override { calls += "R"; }
  bool Attached() override { return false; }
  std::string calls;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/sysop_shell_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    script_ = dir_ + "/report.sh";
    report_ = dir_ + "/report.txt";
    // Stands for the caller's port: a descriptor the door holds open without close-on-exec.
    leak_fd_ = ::open("/dev/null", O_RDONLY);
    std::ofstream(script_) << "#!/bin/sh\n"
                           << "readlink /proc/$$/fd/0 > \"" << report_ << "\"\n"
                           << "[ -e /proc/$$/fd/" << leak_fd_ << " ] && echo leaked >> \"" << report_ << "\"\n"
                           << "echo SHELL-WAS-HERE\n";
    ::chmod(script_.c_str(), 0755);
  }
  void TearDown() override {
    ::close(leak_fd_);
    std::remove(script_.c_str());
    std::remove(report_.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_, script_, report_;
  int leak_fd_ = -1;
};

TEST_F(ShellTest, ProgramThatCannotStartIsAnError) {
  RecordingDisplay display;
  try {
    platform::RunInteractive(dir_ + "/no-such-program", display);
    FAIL() << "no error";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kFileNotFound);
  }
  EXPECT_EQ(display.calls, "SR");  // the terminal is given back all the same
}

TEST_F(ShellTest, WithoutConsoleTheProgramGetsNothingOfTheDoors) {
  RecordingDisplay display;
  platform::RunInteractive(script_, display);
  EXPECT_EQ(display.calls, "SR");
  EXPECT_EQ(ReadFile(report_), "/dev/null\n");
}

TEST_F(ShellTest, ProgramRunsOnTheConsoleTerminal) {
  Pty console;
  ::setenv("SYSOP_CONSOLE", console.path.c_str(), 1);
  ::setenv("TERM", "xterm", 1);
  {
    platform::SysopTerminal terminal = OpenSysopTerminal(false, true);
    ASSERT_TRUE(terminal.display->Attached());
    platform::TextScreen screen;
    terminal.display->Draw(screen);
    platform::RunInteractive(script_, *terminal.display);
  }
  ::unsetenv("SYSOP_CONSOLE");
  EXPECT_EQ(ReadFile(report_), console.path + "\n");
  EXPECT_NE(console.Drain().find("SHELL-WAS-HERE"), std::string::npos);
}

}  // namespace
