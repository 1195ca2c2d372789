#include "platform/console/watch_client.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/linux/run_directory.h"

namespace platform {
namespace {

constexpr int kReplyWaitMs = 5000;

// A connection to a node's socket; -1 with errno set when there is none.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// One line from the node; "" when it closed or said nothing in time. timeout_ms < 0: no limit.
std::string ReadLine(int fd, int timeout_ms) {
  std::string line;
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    const int ready = ::poll(&in, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return line;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
}

bool Send(int fd, const std::string& text, int passed_fd) {
  iovec part{const_cast<char*>(text.data()), text.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed_fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passed_fd, sizeof passed_fd);
  }
  return ::sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Node number to socket path, for every node socket in the watcher's run directories. A socket
// nobody listens on any more is a node that died: removed when it is ours to remove.
std::map<int, std::string> NodeSockets() {
  std::map<int, std::string> nodes;
  for (const std::string& directory : WatchDirectories()) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      int node = 0;
      char tail[8] = {};
      if (std::sscanf(entry->d_name, "node%d.soc%1s", &node, tail) != 2 || std::strcmp(tail, "k") != 0) continue;
      const std::string path = NodeSocketPath(directory, node);
      if (path != directory + "/" + entry->d_name) continue;
      const int fd = Connect(path);
      if (fd < 0) {
        if (errno == ECONNREFUSED) ::unlink(path.c_str());
        continue;
      }
      ::close(fd);
      nodes.emplace(node, path);
    }
    ::closedir(dir);
  }
  return nodes;
}

int List() {
  const auto nodes = NodeSockets();
  if (nodes.empty()) {
    std::printf("No node is running.\n");
    return 0;
  }
  std::printf("Node  Caller                          Time left\n");
  for (const auto& [node, path] : nodes) {
    const int fd = Connect(path);
    if (fd < 0) continue;
    std::string line;
    if (Send(fd, "list\n", -1)) line = ReadLine(fd, kReplyWaitMs);
    ::close(fd);
    if (line.rfind("refused", 0) == 0 || line.rfind("busy", 0) == 0) {
      std::printf("%4d  (%s)\n", node, line.c_str());
      continue;
    }
    // "node<TAB>name<TAB>minutes"
    const auto first = line.find('\t'), second = line.find('\t', first == std::string::npos ? 0 : first + 1);
    const std::string name = first == std::string::npos ? "?" : line.substr(first + 1, second - first - 1);
    const std::string minutes = second == std::string::npos ? "?" : line.substr(second + 1);
    std::printf("%4d  %-30s  %s min\n", node, name.c_str(), minutes.c_str());
  }
  return 0;
}

int Attach(int node) {
  if (!::isatty(0) || !::isatty(1)) {
    std::fprintf(stderr, "hrrmph --watch %d: needs a terminal on standard input and output\n", node);
    return 2;
  }
  const auto nodes = NodeSockets();
  const auto found = nodes.find(node);
  std::string path = found != nodes.end() ? found->second : std::string();
  if (path.empty()) {
    std::string problem;
    const std::string own = OwnRunDirectory(problem);
    path = own.empty() ? std::string() : NodeSocketPath(own, node);
  }
  const int fd = path.empty() ? -1 : Connect(path);
  if (fd < 0) {
    std::fprintf(stderr, "hrrmph --watch %d: no such node running (%s)\n", node,
                 path.empty() ? "no run directory" : std::strerror(errno));
    return 1;
  }
  // Attaching hands this terminal to the door's process. A door of another user (root watching a
  // node run as its BBS user, say) could keep it and type into the sysop's shell, so the terminal
  // goes only to a door of the watcher's own user.
  ucred door{};
  socklen_t size = sizeof door;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &door, &size) != 0 || door.uid != ::geteuid()) {
    const passwd* owner = ::getpwuid(door.uid);
    std::fprintf(stderr,
                 "hrrmph --watch %d: the node runs as another user; attach as that user "
                 "(runuser -u %s -- hrrmph --watch %d)\n",
                 node, owner != nullptr ? owner->pw_name : std::to_string(door.uid).c_str(), node);
    ::close(fd);
    return 1;
  }
  const char* type = std::getenv("TERM");
  termios found_modes{};
  const bool have_modes = ::tcgetattr(0, &found_modes) == 0;
  std::printf("Watching node %d: Ctrl-] detaches, the node goes on.\n", node);
  std::fflush(stdout);
  if (!Send(fd, std::string("attach ") + (type != nullptr && *type != '\0' ? type : "xterm-256color") + "\n", 0)) {
    std::fprintf(stderr, "hrrmph --watch %d: %s\n", node, std::strerror(errno));
    return 1;
  }
  const std::string answer = ReadLine(fd, kReplyWaitMs);
  if (answer != "attached") {
    std::fprintf(stderr, "hrrmph --watch %d: %s\n", node, answer.empty() ? "no answer from the node" : answer.c_str());
    ::close(fd);
    return 1;
  }
  // The node draws on this terminal and reads its keys; this process only waits for the end,
  // with the terminal's signals its keys now, not this process's.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  const std::string end = ReadLine(fd, -1);
  ::close(fd);
  // The node gives the terminal back as it found it; a node that died could not.
  if (have_modes) ::tcsetattr(0, TCSADRAIN, &found_modes);
  std::printf("\r\n%s node %d.\r\n", end == "detached" ? "Detached from" : "The console was given back by", node);
  return 0;
}

}  // namespace

int RunWatcher(const std::vector<std::string>& words) {
  if (words.empty()) return List();
  char* end = nullptr;
  const long node = std::strtol(words[0].c_str(), &end, 10);
  if (words.size() > 1 || end == words[0].c_str() || *end != '\0' || node < 0 || node > 65535) {
    std::fprintf(stderr, "usage: hrrmph --watch [node]\n");
    return 2;
  }
  return Attach(static_cast<int>(node));
}

}  // namespace platform
