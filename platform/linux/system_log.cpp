#include "platform/linux/system_log.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/terminal/control_text.h"
#include "platform/linux/files.h"
#include "platform/linux/caller_devices.h"

namespace tessera::platform {
namespace {

// Two descriptors reach the same thing: the same open file or, for terminals, the same device
// whichever name it was opened by (/dev/tty included).
bool SameLine(int a, int b) {
  struct stat sa{}, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

void WriteToStandardError(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) return;  // closed, full or refused: the other logs still have it
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Folders a host's command lives in, where a door started without a working directory of its own
// would leave its log among the system's programs.
bool SystemFolder(const std::string& folder) {
  static constexpr const char* kFolders[] = {"/",         "/bin",       "/sbin",           "/usr",
                                             "/usr/bin",  "/usr/sbin",  "/usr/local/bin",  "/usr/local/sbin",
                                             "/usr/lib",  "/usr/games", "/usr/local/games", "/etc",
                                             "/lib",      "/boot",      "/proc",           "/sys",
                                             "/dev"};
  for (const char* known : kFolders)
    if (SameFile(folder, known)) return true;
  const std::string program = ProgramFile();
  return !program.empty() && SameFile(folder, ParentFolder(program));
}

// Why the working directory is not where the door's log belongs; "" when it is.
std::string WorkingDirectoryProblem() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return "the working directory cannot be found";
  const std::string folder = cwd;
  struct stat st{};
  if (::stat(cwd, &st) != 0) return "the working directory " + folder + " cannot be read";
  if (SystemFolder(folder)) return "the working directory " + folder + " is a system folder";
  if (st.st_uid != ::geteuid()) return "the working directory " + folder + " is not owned by the door's user";
  if (::access(cwd, W_OK) != 0) return "the working directory " + folder + " cannot be written";
  return {};
}

}  // namespace

Syslog::Syslog(std::string identity, bool caller_on_standard_io, std::string beside)
    : identity_(std::move(identity)), caller_on_standard_io_(caller_on_standard_io), beside_(std::move(beside)) {
  // No LOG_CONS: a door must never write on the machine's console.
  ::openlog(identity_.c_str(), LOG_PID, LOG_USER);
}

Syslog::~Syslog() {
  for (const auto& line : told_) WriteToStandardError(line);
  ::closelog();
}

void Syslog::Write(std::string_view line) {
  // A line is text of ours and of a host's files; never a format string.
  ::syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
}

void Syslog::Notice(std::string_view line) {
  ::syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
}

void Syslog::Tell(std::string_view line, std::optional<int> caller) {
  if (StandardErrorIsCallerLine(caller_on_standard_io_, caller)) return;
  told_.push_back(identity_ + ": " + std::string(line) + "\n");
}

std::string Syslog::ErrorLogPath() { return WhereErrorsAreLogged(beside_).path; }

bool StandardErrorIsCallerLine(bool caller_on_standard_io, std::optional<int> caller) {
  struct stat st{};
  if (::fstat(STDERR_FILENO, &st) != 0) return false;  // closed: nothing reaches anybody
  if (S_ISSOCK(st.st_mode)) return true;
  if (caller_on_standard_io && (SameLine(STDERR_FILENO, STDIN_FILENO) || SameLine(STDERR_FILENO, STDOUT_FILENO)))
    return true;
  if (caller && *caller >= 0 && SameLine(STDERR_FILENO, *caller)) return true;
  if (S_ISCHR(st.st_mode))
    for (dev_t port : CallerPortDevices())
      if (port == st.st_rdev) return true;
  return false;
}

ErrorLogPlace WhereErrorsAreLogged(const std::string& beside) {
  std::string problem = WorkingDirectoryProblem();
  if (problem.empty() || beside.empty()) return {"TESSRA.ERR", problem};
  const std::string folder = ParentFolder(ResolvePath(beside));
  if (folder.empty()) return {"TESSRA.ERR", problem};
  return {InFolder(folder, "TESSRA.ERR"), problem};
}

}  // namespace tessera::platform
