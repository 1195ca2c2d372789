#include "platform/console/watch_client.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/terminal/control_text.h"
#include "platform/linux/run_directory.h"

namespace tessera::platform {
namespace {

// The name of a local account, from the password file itself: the door is linked statically, and
// the system's name services cannot be loaded into it. An account known only to a directory
// service is given by its number.
std::string AccountName(uid_t uid) {
  std::string name = std::to_string(uid);
  if (std::FILE* accounts = std::fopen("/etc/passwd", "re")) {
    while (const passwd* entry = ::fgetpwent(accounts)) {
      if (entry->pw_uid == uid) {
        name = entry->pw_name;
        break;
      }
    }
    std::fclose(accounts);
  }
  return name;
}

// A node answers from its wait loop within milliseconds; whatever a listener sends beyond a line
// of this size, or after this long for the whole listing, is not waited for.
constexpr std::size_t kReplyLimit = 512;
constexpr int kReplyWaitMs = 2000;

using Steady = std::chrono::steady_clock;

ucred PeerOf(int fd) {
  ucred peer{0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) peer.uid = static_cast<uid_t>(-1);
  return peer;
}

// A line from a node, kept to kReplyLimit bytes.
struct Reply {
  std::string text;
  bool done = false;  // a whole line, or the node closed or sent too much
};

// Takes what has arrived; true once the reply is complete.
bool TakeReply(int fd, Reply& reply) {
  char buffer[256];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) return reply.done = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  if (n == 0) return reply.done = true;
  const char* end = static_cast<const char*>(std::memchr(buffer, '\n', static_cast<std::size_t>(n)));
  const std::size_t take = std::min<std::size_t>(end != nullptr ? static_cast<std::size_t>(end - buffer) : n,
                                                 kReplyLimit - reply.text.size());
  reply.text.append(buffer, take);
  return reply.done = end != nullptr || reply.text.size() >= kReplyLimit;
}

// Waits, until `deadline` at the latest, for a reply on each of `fds` (-1: none to wait for).
std::vector<Reply> Replies(const std::vector<int>& fds, Steady::time_point deadline) {
  std::vector<Reply> replies(fds.size());
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i] >= 0 && !replies[i].done) {
        waiting.push_back({fds[i], POLLIN, 0});
        which.push_back(i);
      }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (waiting.empty() || left <= 0) return replies;
    const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return replies;
    for (std::size_t k = 0; k < waiting.size(); ++k)
      if (waiting[k].revents != 0) TakeReply(waiting[k].fd, replies[which[k]]);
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
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size());
}

struct NodeSocket {
  int node;
  pid_t pid;
  uid_t owner;  // whose run directory it is in: only that user's door may be listening there
  std::string path;
};

// Every node socket in the watcher's run directories, by node and process. A socket nobody
// listens on any more is a node that died: cleared away when it is in the watcher's own directory.
// `problem` says why the watcher's own directory was not looked in.
std::vector<NodeSocket> NodeSockets(const std::string& program, std::string& problem) {
  std::vector<NodeSocket> nodes;
  for (const RunDirectory& directory : WatchDirectories(program, problem)) {
    DIR* dir = ::opendir(directory.path.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      NodeSocket found{0, 0, directory.owner, directory.path + "/" + entry->d_name};
      if (!ParseNodeSocketName(entry->d_name, found.node, found.pid)) continue;
      // A node that could not be tried for want of a descriptor, or that is too busy to take a
      // connection, is still listed, with what stood in the way.
      const int fd = ConnectToNodeSocket(found.path);
      if (fd < 0 && errno == ECONNREFUSED && directory.owner == ::geteuid()) ::unlink(found.path.c_str());
      if (fd < 0 && errno != EMFILE && errno != ENFILE && errno != EAGAIN) continue;
      if (fd >= 0) ::close(fd);
      nodes.push_back(found);
    }
    ::closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const NodeSocket& a, const NodeSocket& b) { return std::tie(a.node, a.pid) < std::tie(b.node, b.pid); });
  return nodes;
}

// A connection to a node whose listener is the user the directory belongs to; -1 otherwise.
int ConnectToNode(const NodeSocket& node, ucred& peer) {
  const int fd = ConnectToNodeSocket(node.path);
  if (fd < 0) return -1;
  peer = PeerOf(fd);
  if (peer.uid != node.owner) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// How many nodes are asked at once: each takes a descriptor, and the watcher may have been
// started with few left (a low limit, descriptors its parent left open).
std::size_t AskedAtOnce() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  std::size_t open = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(fds);
  } else {
    open = static_cast<std::size_t>(limit.rlim_cur / 2);
  }
  const std::size_t most = static_cast<std::size_t>(limit.rlim_cur);
  // A few are kept for what the listing itself opens.
  return std::clamp<std::size_t>(most > open + 4 ? most - open - 4 : 1, 1, 256);
}

// What a node that gave no line is shown as: why it could not be asked, or that it did not say.
std::string Unanswered(int error) {
  if (error == 0) return "(no answer)";
  if (error == EPERM) return "(not its user's)";
  if (error == EAGAIN) return "(not taking connections)";
  return "(" + std::string(std::strerror(error)) + ")";
}

int List(const std::string& program) {
  std::string problem;
  const auto nodes = NodeSockets(program, problem);
  if (!problem.empty()) std::fprintf(stderr, "%s --watch: %s\n", program.c_str(), EscapeControls(problem).c_str());
  if (nodes.empty()) {
    std::printf("No node of %s is running.\n", program.c_str());
    return 0;
  }
  // The nodes of a batch are asked at once and given one time limit together, so a node that
  // answers slowly or not at all holds the listing up no longer than that.
  std::vector<Reply> replies(nodes.size());
  std::vector<int> errors(nodes.size(), 0);
  const std::size_t batch = AskedAtOnce();
  for (std::size_t first = 0; first < nodes.size(); first += batch) {
    const std::size_t last = std::min(nodes.size(), first + batch);
    std::vector<int> fds;
    for (std::size_t i = first; i < last; ++i) {
      ucred peer{};
      int fd = ConnectToNode(nodes[i], peer);
      if (fd >= 0 && !Send(fd, "list\n", -1)) {
        errors[i] = errno;
        ::close(fd);
        fd = -1;
      } else if (fd < 0) {
        errors[i] = errno;
      }
      fds.push_back(fd);
    }
    std::vector<Reply> answered = Replies(fds, Steady::now() + std::chrono::milliseconds(kReplyWaitMs));
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k] >= 0) ::close(fds[k]);
      replies[first + k] = std::move(answered[k]);
    }
  }
  // Each door has a run directory of its own: the nodes listed are this door's.
  std::printf("%s nodes:\n", program.c_str());
  std::printf("Node  Caller                          Time left  Process\n");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string& line = replies[i].text;
    std::string name, minutes;
    if (line.empty()) {
      name = Unanswered(errors[i]);
    } else if (line.rfind("refused", 0) == 0 || line.rfind("busy", 0) == 0) {
      name = "(" + EscapeControls(line) + ")";
    } else {
      // "node<TAB>name<TAB>minutes": the name is what lies between the first and the last TAB,
      // so a TAB in a caller's name is part of the name.
      const auto first = line.find('\t'), last = line.rfind('\t');
      name = first == last ? "?" : EscapeControls(line.substr(first + 1, last - first - 1));
      minutes = first == last ? "?" : EscapeControls(line.substr(last + 1)) + " min";
    }
    std::printf("%4d  %-30s  %-9s  %d\n", nodes[i].node, name.c_str(), minutes.c_str(), static_cast<int>(nodes[i].pid));
  }
  return 0;
}

// One line from the node, however long it takes (the end of an attachment), kept to the limit.
std::string AwaitLine(int fd) {
  Reply reply;
  while (!reply.done) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, -1) < 0 && errno != EINTR) break;
    TakeReply(fd, reply);
  }
  return reply.text;
}

int Attach(int node, pid_t process, const std::string& program) {
  const char* door_name = program.c_str();
  const std::string who = process != 0 ? std::to_string(node) + " " + std::to_string(process) : std::to_string(node);
  std::vector<NodeSocket> matching;
  std::string problem;
  for (const NodeSocket& found : NodeSockets(program, problem))
    if (found.node == node && (process == 0 || found.pid == process)) matching.push_back(found);
  if (matching.empty()) {
    std::fprintf(stderr, "%s --watch %s: no such node running%s%s\n", door_name, who.c_str(), problem.empty() ? "" : "; ",
                 EscapeControls(problem).c_str());
    return 1;
  }
  if (matching.size() > 1) {
    std::string processes;
    for (const NodeSocket& found : matching) processes += " " + std::to_string(found.pid);
    std::fprintf(stderr, "%s --watch %d: node %d runs in more than one process (%s); name one: %s --watch %d %d\n",
                 door_name, node, node, processes.c_str() + 1, door_name, node, static_cast<int>(matching[0].pid));
    return 1;
  }
  if (!::isatty(0) || !::isatty(1)) {
    std::fprintf(stderr, "%s --watch %s: needs a terminal on standard input and output\n", door_name, who.c_str());
    return 2;
  }
  ucred door{};
  const int fd = ConnectToNode(matching[0], door);
  if (fd < 0) {
    std::fprintf(stderr, "%s --watch %s: %s\n", door_name, who.c_str(), std::strerror(errno));
    return 1;
  }
  // Attaching hands this terminal to the door's process. A door of another user (root watching a
  // node run as its BBS user, say) could keep it and type into the sysop's shell, so the terminal
  // goes only to a door of the watcher's own user.
  if (door.uid != ::geteuid()) {
    std::fprintf(stderr,
                 "%s --watch %s: the node runs as another user; attach as that user "
                 "(runuser -u %s -- %s --watch %s)\n",
                 door_name, who.c_str(), AccountName(door.uid).c_str(), door_name, who.c_str());
    ::close(fd);
    return 1;
  }
  const char* type = std::getenv("TERM");
  termios found_modes{};
  const bool have_modes = ::tcgetattr(0, &found_modes) == 0;
  std::printf("Watching node %d: Ctrl-] detaches, the node goes on.\n", node);
  std::fflush(stdout);
  if (!Send(fd, std::string("attach ") + (type != nullptr && *type != '\0' ? type : "xterm-256color") + "\n", 0)) {
    std::fprintf(stderr, "%s --watch %s: %s\n", door_name, who.c_str(), std::strerror(errno));
    ::close(fd);
    return 1;
  }
  const std::string answer = Replies({fd}, Steady::now() + std::chrono::milliseconds(kReplyWaitMs))[0].text;
  if (answer != "attached") {
    std::fprintf(stderr, "%s --watch %s: %s\n", door_name, who.c_str(),
                 answer.empty() ? "no answer from the node" : EscapeControls(answer).c_str());
    ::close(fd);
    return 1;
  }
  // The node draws on this terminal and reads its keys; this process only waits for the end,
  // with the terminal's signals its keys now, not this process's.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  const std::string end = AwaitLine(fd);
  ::close(fd);
  // The node gives the terminal back as it found it; a node that died could not.
  if (have_modes) ::tcsetattr(0, TCSADRAIN, &found_modes);
  std::printf("\r\n%s node %d.\r\n", end == "detached" ? "Detached from" : "The console was given back by", node);
  return 0;
}

// A whole number from 0 to `most`; -1 for anything else.
long WholeWord(const std::string& word, long most) {
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  return end == word.c_str() || *end != '\0' || value < 0 || value > most ? -1 : value;
}

}  // namespace

int RunWatcher(const std::vector<std::string>& words, const std::string& program) {
  if (words.empty()) return List(program);
  const long node = WholeWord(words[0], 65535);
  const long process = words.size() > 1 ? WholeWord(words[1], 0x7fffffffL) : 0;
  if (words.size() > 2 || node < 0 || process < 0) {
    std::fprintf(stderr, "usage: %s --watch [node [process]]\n", program.c_str());
    return 2;
  }
  return Attach(static_cast<int>(node), static_cast<pid_t>(process), program);
}

}  // namespace tessera::platform
