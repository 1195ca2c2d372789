#include "platform/console/sysop_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

#include "platform/console/curses_display.h"
#include "platform/linux/door_error.h"
#include "platform/console/terminal_keyboard.h"

namespace tessera::platform {
namespace {

int DuplicateAbove2(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

SysopTerminal Headless() { return {std::make_unique<HeadlessDisplay>(), std::make_unique<NoKeyboard>(), {}}; }

constexpr const char* kDefaultType = "xterm-256color";

std::string TypeFrom(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  return kDefaultType;
}

// The door's environment is the host's (or the caller's): its locale says little about the
// sysop's terminal. Unless a locale that is not UTF-8 is asked for by name, the console draws
// CP437 as Unicode, in a UTF-8 character type of its own (the other categories stay C, for the
// number texts' decimal point).
ConsoleCharset ConsoleLocale() {
  static const ConsoleCharset charset = [] {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return ConsoleCharset::kUnicode;
    const char* named = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
        named = value;
        break;
      }
    const bool plain = named == nullptr || std::strcmp(named, "C") == 0 || std::strcmp(named, "POSIX") == 0;
    if (plain && (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || std::setlocale(LC_CTYPE, "C.utf8") != nullptr))
      return ConsoleCharset::kUnicode;
    return ConsoleCharset::kAscii;
  }();
  return charset;
}

SysopTerminal Refused(int in_fd, int out_fd, std::string problem) {
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0 && out_fd != in_fd) ::close(out_fd);
  SysopTerminal headless = Headless();
  headless.problem = std::move(problem);
  return headless;
}

SysopTerminal OnTerminal(int in_fd, int out_fd, const std::string& type, const std::string& name) {
  if (in_fd < 0 || out_fd < 0) return Refused(in_fd, out_fd, "");
  return ConsoleOnTerminal(in_fd, out_fd, type, name);
}

SysopTerminal OwnTerminal() {
  if (OwnTerminalDevice() == 0) return Headless();
  return OnTerminal(DuplicateAbove2(0), DuplicateAbove2(1), TypeFrom({"TERM"}), "on the door's terminal");
}

// The tty the sysop named, unless the caller can be on it: standard input or output, the
// controlling terminal under any name (/dev/tty included), or a serial port the caller may be on.
// Devices are compared, never names; a refused device is never opened, so a caller's port is not
// touched by the check.
SysopTerminal NamedConsole(const char* path, bool fossil) {
  const std::string name = std::string("SYSOP_CONSOLE ") + path;
  const CallerLine line = CallerLineOfThisProcess(fossil);
  struct stat named{};
  if (::stat(path, &named) != 0) return Refused(-1, -1, name + ": cannot open: " + std::strerror(errno));
  if (!S_ISCHR(named.st_mode)) return Refused(-1, -1, name + ": not a terminal");
  if (CallerCanBeOn(named.st_rdev, line)) return Refused(-1, -1, name + ": the caller's line, never the console");
  // O_NONBLOCK: a serial console without carrier would otherwise hold the open.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Refused(-1, -1, name + ": cannot open: " + std::strerror(errno));
  if (!::isatty(fd)) return Refused(fd, -1, name + ": not a terminal");
  // Looked at again once open: the name may have been swapped since, or stand for another tty.
  if (CallerCanBeOn(DeviceOf(fd), line) || CallerCanBeOn(RealDeviceOf(fd), line) || ::tcgetsid(fd) == ::getsid(0))
    return Refused(fd, -1, name + ": the caller's line, never the console");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return OnTerminal(fd, DuplicateAbove2(fd), NamedConsoleType(), name);
}

}  // namespace

std::string NamedConsoleType() { return TypeFrom({"SYSOP_TERM", "TERM"}); }

SysopTerminal ConsoleOnTerminal(int in_fd, int out_fd, const std::string& type, const std::string& name) {
  // One node per console: the lock goes with the descriptor, so it ends with the door however
  // the door ends. A refused door has changed nothing on the terminal.
  if (::flock(in_fd, LOCK_EX | LOCK_NB) != 0)
    return Refused(in_fd, out_fd, name + ": in use by another node's console");
  winsize size{};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0 &&
      (size.ws_row < kMinimumConsoleRows || size.ws_col < kScreenCols)) {
    const std::string line = "The sysop console needs at least 80 x 24; this node goes on without it.\r\n";
    [[maybe_unused]] const ssize_t shown = ::write(out_fd, line.data(), line.size());
    return Refused(in_fd, out_fd,
                   name + ": " + std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
                       " is smaller than 80 x 24");
  }
  std::string problem;
  std::unique_ptr<CursesDisplay> display = CursesDisplay::Open(in_fd, out_fd, type, ConsoleLocale(), problem);
  if (!display) return Refused(-1, -1, name + ": " + problem);
  auto keyboard = std::make_unique<TerminalKeyboard>(*display);
  return {std::move(display), std::move(keyboard), ""};
}

SysopTerminal OpenSysopTerminal(bool local_run, bool fossil) {
  // A LOCAL run from the command line is the sysop at the door's own terminal. With /FD standard
  // input and output are the caller's line, whatever else is said.
  if (local_run && !fossil) return OwnTerminal();
  const char* named = std::getenv("SYSOP_CONSOLE");
  if (named != nullptr && *named != '\0') return NamedConsole(named, fossil);
  return Headless();
}

SysopTerminal OpenOwnTerminal() { return OwnTerminal(); }

namespace {

// In the child: nothing the door holds open (the caller's port above all) survives the exec
// but the terminal on 0, 1 and 2 and the pipe that reports a failed exec.
void CloseDescriptorsOnExec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// What the door ignores or blocks is inherited through exec; the sysop's program starts clean.
void ResetSignals() {
  for (int signal_number : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD,
                            SIGALRM, SIGWINCH, SIGUSR1, SIGUSR2})
    ::signal(signal_number, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// tcsetpgrp from a process that is not in the foreground raises SIGTTOU, which would stop it.
void GiveTerminalTo(int fd, pid_t group) {
  struct sigaction ignore{}, saved{};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &saved);
  ::tcsetpgrp(fd, group);
  ::sigaction(SIGTTOU, &saved, nullptr);
}

}  // namespace

void RunInteractive(const std::string& program, Display& display) {
  auto* terminal = dynamic_cast<CursesDisplay*>(&display);
  int null_fd = -1;
  int in_fd = -1, out_fd = -1;
  if (terminal != nullptr) {
    in_fd = terminal->InputDescriptor();
    out_fd = terminal->OutputDescriptor();
  } else {
    // No sysop terminal: the program must not get the caller's line, so it gets nothing.
    null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) ThrowErrno(errno);
    in_fd = out_fd = null_fd;
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (null_fd >= 0) ::close(null_fd);
    ThrowErrno(error);
  }
  // The door's own terminal, with the door in its foreground: the program becomes the
  // foreground job, so Ctrl-C there reaches it and not the door. Any other console tty becomes
  // the program's controlling terminal in a session of its own.
  const bool controlling = terminal != nullptr && ::tcgetsid(in_fd) == ::getsid(0);
  const bool foreground = controlling && ::tcgetpgrp(in_fd) == ::getpgrp();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

  display.Suspend();
  const pid_t child = ::fork();
  if (child == 0) {
    if (terminal != nullptr && !controlling) {
      ::setsid();
      ::ioctl(in_fd, TIOCSCTTY, 0);
    } else if (foreground) {
      ::setpgid(0, 0);
      GiveTerminalTo(in_fd, ::getpid());
    }
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    ResetSignals();
    CloseDescriptorsOnExec();
    ::execvp(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(report[1]);
  int exec_error = 0;
  ssize_t got = -1;
  if (child > 0) {
    // The pipe closes on a successful exec; an errno arrives when the exec failed.
    do got = ::read(report[0], &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (foreground) GiveTerminalTo(in_fd, ::getpgrp());
  }
  ::close(report[0]);
  if (null_fd >= 0) ::close(null_fd);
  display.Resume();
  if (child < 0) ThrowErrno(fork_error);
  if (got == static_cast<ssize_t>(sizeof exec_error)) throw DoorError{ErrorNumberFromErrno(exec_error)};
}

}  // namespace tessera::platform
