#include "platform/console/console_seat.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/console/curses_display.h"
#include "platform/linux/run_directory.h"
#include "platform/console/terminal_keyboard.h"

namespace tessera::platform {
namespace {

// A line from another node, escaped, fits with room to spare.
constexpr std::size_t kRequestLimit = 4096;
constexpr std::size_t kPeerLimit = 8;
// How long after a wait found nothing ready a look at the set is taken as bound to find nothing:
// whatever arrives meanwhile wakes the next wait at once.
constexpr auto kQuietVerdict = std::chrono::milliseconds(2);

CursesDisplay* TerminalOf(const SysopTerminal& terminal) { return dynamic_cast<CursesDisplay*>(terminal.display.get()); }

SysopTerminal NoTerminal() { return {std::make_unique<HeadlessDisplay>(), std::make_unique<NoKeyboard>(), {}}; }

// A reply is a line or two; a peer whose socket cannot take that much at once is not waited for.
void Reply(int fd, const std::string& text) {
  [[maybe_unused]] const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Who is at the other end of a watcher's connection; -1 when it cannot be told.
long PeerUid(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return static_cast<long>(peer.uid);
}

// Only the door's own user, or root, may watch: checked by who the peer is, not only by the
// socket's permissions.
bool MayWatch(int fd) {
  const long uid = PeerUid(fd);
  return uid == 0 || uid == static_cast<long>(::geteuid());
}

}  // namespace

ConsoleSeat::ConsoleSeat(LocalConsole& console, SysopTerminal terminal)
    : console_(console), terminal_(std::move(terminal)) {
  console_.SetDisplay(*terminal_.display);
  Seated();
}

void ConsoleSeat::Seated() {
  curses_ = TerminalOf(terminal_);
  terminal_keys_ = dynamic_cast<TerminalKeyboard*>(terminal_.keyboard.get());
}

ConsoleSeat::~ConsoleSeat() {
  console_.Flush();
  if (watcher_fd_ >= 0) Detach();
  CloseWatchSocket();
  for (Peer& peer : peers_) {
    ::close(peer.fd);
    if (peer.passed_fd >= 0) ::close(peer.passed_fd);
  }
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

void ConsoleSeat::Seat(SysopTerminal terminal) {
  lookahead_.clear();
  set_current_ = false;
  std::swap(terminal_, terminal);
  Seated();
  console_.SetDisplay(*terminal_.display);
  console_.Redraw();
  // The terminal given up goes now: keyboard first, then its display, which leaves the
  // terminal as it was found.
}

void ConsoleSeat::OfferWatch(int node, std::function<std::string()> describe, const std::string& door,
                             std::function<void(const std::string& problem)> report) {
  if (listen_fd_ >= 0 || offered_) return;
  offered_ = true;
  node_ = node;
  describe_ = std::move(describe);
  door_ = door;
  report_ = std::move(report);
}

std::string ConsoleSeat::OpenWatchSocket() {
  const int node = node_;
  const pid_t pid = ::getpid();
  std::string problem;
  const std::string directory = OwnRunDirectory(problem, door_);
  if (directory.empty()) return problem;
  const std::string path = NodeSocketPath(directory, node, pid);
  // Bound and listening under a name no watcher reads, then given its own: a watcher never finds
  // it refusing (as a dead node's does) and takes it for one to clear away.
  const std::string unready = directory + "/.node" + std::to_string(node) + "-" + std::to_string(pid) + ".new";
  const sockaddr_un address = AddressOf(unready);
  if (path.size() >= sizeof address.sun_path || unready.size() >= sizeof address.sun_path)
    return path + ": path too long";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("watch socket: ") + std::strerror(errno);
  ::unlink(unready.c_str());
  const mode_t mask = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(mask);
  // The name's inode is taken while only this door can have made it, before it is given out.
  struct stat st{};
  if (bound != 0 || ::listen(fd, 4) != 0 || ::lstat(unready.c_str(), &st) != 0 ||
      ::rename(unready.c_str(), path.c_str()) != 0) {
    const std::string why = path + ": " + std::strerror(errno);
    if (bound == 0) ::unlink(unready.c_str());
    ::close(fd);
    return why;
  }
  socket_inode_ = st.st_ino;
  socket_device_ = st.st_dev;
  listen_fd_ = fd;
  socket_path_ = path;
  return problem;  // a stand-in's directory: where the node went, for the sysop
}

void ConsoleSeat::CloseWatchSocket() {
  if (listen_fd_ < 0) return;
  // Removed only while it is still the one this door made: whatever has taken the name since is
  // another's.
  struct stat st{};
  if (::lstat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_ && st.st_dev == socket_device_) ::unlink(socket_path_.c_str());
  ::close(listen_fd_);
  listen_fd_ = -1;
}

void ConsoleSeat::AcceptPeers() {
  if (listen_fd_ < 0) return;
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!MayWatch(fd)) {
      Reply(fd, "refused: only the door's own user may watch this node\n");
      ::close(fd);
      continue;
    }
    if (peers_.size() >= kPeerLimit) {
      Reply(fd, "busy: try again\n");
      ::close(fd);
      continue;
    }
    peers_.push_back({fd, {}, -1});
  }
}

bool ConsoleSeat::ReadRequest(Peer& peer) {
  for (;;) {
    char buffer[256];
    iovec part{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(peer.fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (peer.passed_fd < 0) peer.passed_fd = fd; else ::close(fd);
      }
    }
    peer.text.append(buffer, static_cast<std::size_t>(n));
    if (peer.text.find('\n') != std::string::npos) {
      Answer(peer);
      return false;
    }
    if (peer.text.size() > kRequestLimit) return false;
  }
}

// "list": one line about the node. "attach <terminal type>" with the watcher's terminal passed
// along: the console moves there, unless the node already has one.
void ConsoleSeat::Answer(Peer& peer) {
  const std::string request = peer.text.substr(0, peer.text.find('\n'));
  const int passed = std::exchange(peer.passed_fd, -1);
  if (request == "list") {
    Reply(peer.fd, std::to_string(node_) + "\t" + (describe_ ? describe_() : std::string("\t")) + "\n");
  } else if (request.rfind("node ", 0) == 0 && answer_nodes_) {
    // Nodes hear one another only within one user: root may watch, but not speak as a node.
    if (PeerUid(peer.fd) == static_cast<long>(::geteuid())) Reply(peer.fd, answer_nodes_(request.substr(5)) + "\n");
    else Reply(peer.fd, "refused: not this door's user\n");
    if (passed >= 0) ::close(passed);
  } else if (request.rfind("attach ", 0) == 0 && passed >= 0) {
    if (PeerUid(peer.fd) != static_cast<long>(::geteuid())) {
      // Root may list any node, but a terminal is only taken from the door's own user.
      Reply(peer.fd, "refused: attach as the node's own user\n");
      ::close(passed);
    } else if (Occupied()) {
      Reply(peer.fd, "busy: node " + std::to_string(node_) + " already has a sysop console\n");
      ::close(passed);
    } else {
      const int out = ::fcntl(passed, F_DUPFD_CLOEXEC, 3);
      SysopTerminal terminal = ConsoleOnTerminal(passed, out, request.substr(7), "watcher's terminal");
      if (!terminal.display->Attached()) {
        Reply(peer.fd, "refused: " + terminal.problem + "\n");
      } else {
        Reply(peer.fd, "attached\n");
        if (CursesDisplay* display = TerminalOf(terminal); display != nullptr)
          display->SetFooter("Ctrl-] detaches this terminal; node " + std::to_string(node_) + " goes on without it.");
        watcher_fd_ = std::exchange(peer.fd, -1);
        Seat(std::move(terminal));
        return;
      }
    }
  } else {
    Reply(peer.fd, "refused: unknown request\n");
    if (passed >= 0) ::close(passed);
  }
}

void ConsoleSeat::Detach() {
  console_.Flush();
  Seat(NoTerminal());
  if (watcher_fd_ >= 0) {
    Reply(watcher_fd_, "detached\n");
    ::close(watcher_fd_);
    watcher_fd_ = -1;
  }
}

// Everything that woke the door but is no key: held-back output, watchers knocking, a watcher
// gone, a console terminal hung up.
void ConsoleSeat::Service() {
  if (curses_ != nullptr && curses_->OutputPending()) curses_->Drain();
  const std::size_t known = peers_.size();
  if (Ready(listen_fd_)) AcceptPeers();
  std::size_t index = 0;
  for (auto peer = peers_.begin(); peer != peers_.end(); ++index) {
    // A peer just accepted has usually sent its request already.
    if ((index < known && !Ready(peer->fd)) || ReadRequest(*peer)) {
      ++peer;
      continue;
    }
    if (peer->fd >= 0) ::close(peer->fd);
    if (peer->passed_fd >= 0) ::close(peer->passed_fd);
    peer = peers_.erase(peer);
    set_current_ = false;  // its number may come back for another before the set is looked at
  }
  if (watcher_fd_ >= 0 && Ready(watcher_fd_)) {
    char byte;
    const ssize_t n = ::recv(watcher_fd_, &byte, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Detach();
  }
  if (CursesDisplay* display = curses_; display != nullptr && !display->Suspended()) {
    pollfd check{display->InputDescriptor(), POLLIN, 0};
    if (::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if (watcher_fd_ >= 0) Detach(); else Seat(NoTerminal());
    }
  }
  ready_.clear();
  all_ready_ = false;
}

bool ConsoleSeat::Ready(int fd) const {
  return fd >= 0 && (all_ready_ || std::find(ready_.begin(), ready_.end(), fd) != ready_.end());
}

void ConsoleSeat::WaitEnded(bool ready) {
  quiet_until_ = ready ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::now() + kQuietVerdict;
}

// The framework asks for keys between every two pieces of its output (each chunk of a screen
// file): one look at the wait set answers that, instead of asking every source in turn.
bool ConsoleSeat::SomethingWaits() {
  if (epoll_fd_ < 0 || !set_current_) return all_ready_ = true;
  if (terminal_keys_ != nullptr && terminal_keys_->Queued()) return true;
  // A resize of a console tty sends the door no signal; its size is asked for here.
  if (curses_ != nullptr && curses_->CheckSize()) curses_->Resized();
  if (std::chrono::steady_clock::now() < quiet_until_) return false;
  epoll_event ready[16];
  const int count = ::epoll_wait(epoll_fd_, ready, 16, 0);
  ready_.clear();
  for (int i = 0; i < count; ++i) ready_.push_back(ready[i].data.fd);
  // Nothing ready holds as a wait's finding does: the next wait watches the same set.
  if (count <= 0) quiet_until_ = std::chrono::steady_clock::now() + kQuietVerdict;
  return count > 0;
}

bool ConsoleSeat::KeyPending() {
  if (!lookahead_.empty()) return true;
  if (!SomethingWaits()) return false;
  Service();
  lookahead_ = terminal_.keyboard->ReadKey();
  if (watcher_fd_ >= 0 && lookahead_ == std::string(1, kDetachKey)) {
    lookahead_.clear();
    Detach();
  }
  return !lookahead_.empty();
}

std::string ConsoleSeat::ReadKey() {
  if (!KeyPending()) return {};
  return std::exchange(lookahead_, {});
}

void ConsoleSeat::Watch(int fd, unsigned events) { wanted_.emplace_back(fd, events); }

int ConsoleSeat::WaitDescriptor() {
  // The door is about to sleep: whatever it drew meanwhile goes to the terminal now.
  console_.Flush();
  if (offered_) {
    offered_ = false;
    if (const std::string problem = OpenWatchSocket(); !problem.empty() && report_ != nullptr) report_(problem);
  }
  Service();
  wanted_.clear();
  CursesDisplay* display = curses_;
  if (display != nullptr && !display->Suspended()) {
    if (const int fd = terminal_.keyboard->WaitDescriptor(); fd >= 0) Watch(fd, EPOLLIN);
    if (display->OutputPending()) Watch(display->OutputDescriptor(), EPOLLOUT);
  }
  if (listen_fd_ >= 0) Watch(listen_fd_, EPOLLIN);
  for (const Peer& peer : peers_) Watch(peer.fd, EPOLLIN);
  if (watcher_fd_ >= 0) Watch(watcher_fd_, EPOLLIN);
  if (wanted_.empty() && display == nullptr) return terminal_.keyboard->WaitDescriptor();
  if (epoll_fd_ < 0) epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0) return terminal_.keyboard->WaitDescriptor();
  // The input and output of one terminal may be one descriptor: one entry with both events.
  std::sort(wanted_.begin(), wanted_.end());
  std::vector<std::pair<int, unsigned>> merged;
  for (const auto& [fd, events] : wanted_) {
    if (!merged.empty() && merged.back().first == fd) merged.back().second |= events;
    else merged.emplace_back(fd, events);
  }
  if (set_current_ && merged == watched_) return epoll_fd_;
  for (const auto& old : watched_) {
    const int fd = old.first;
    if (std::find_if(merged.begin(), merged.end(), [fd](const auto& w) { return w.first == fd; }) == merged.end())
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  }
  // A descriptor closed since the last wait has left the set by itself, and its number may be
  // back for another: modified where it is still there, added where not.
  for (const auto& [fd, events] : merged) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event) != 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
  }
  watched_ = std::move(merged);
  set_current_ = true;
  return epoll_fd_;
}

bool ConsoleSeat::WaitForKey(int milliseconds) {
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    if (KeyPending()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return false;
    const int fd = WaitDescriptor();
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, fd >= 0 ? 1 : 0, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    if (fd >= 0) WaitEnded(ready > 0);
  }
}

std::vector<std::string> ConsoleSeat::AskNodes(int node, const std::string& request) {
  std::string problem;
  const std::string directory = door_.empty() ? std::string() : OwnRunDirectory(problem, door_);
  if (directory.empty()) return {};
  struct Asked {
    int fd;
    std::string reply;
    bool done = false;
  };
  std::vector<Asked> asked;
  const std::string line = "node " + request + "\n";
  if (DIR* dir = ::opendir(directory.c_str()); dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      int found = 0;
      pid_t pid = 0;
      if (!ParseNodeSocketName(entry->d_name, found, pid) || pid == ::getpid() || (node != 0 && found != node)) continue;
      const std::string path = directory + "/" + entry->d_name;
      const int fd = ConnectToNodeSocket(path);
      if (fd < 0) {
        // Nobody listens there: the node died without taking its socket away.
        if (errno == ECONNREFUSED) ::unlink(path.c_str());
        continue;
      }
      if (PeerUid(fd) != static_cast<long>(::geteuid()) ||
          ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        continue;
      }
      asked.push_back({fd, {}});
    }
    ::closedir(dir);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    std::vector<pollfd> waiting;
    for (const Asked& one : asked)
      if (!one.done) waiting.push_back({one.fd, POLLIN, 0});
    const std::size_t replies = waiting.size();
    if (replies == 0) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    // This node's own askers are heard meanwhile: another node may be waiting on it just as it waits.
    if (listen_fd_ >= 0) waiting.push_back({listen_fd_, POLLIN, 0});
    for (const Peer& peer : peers_) waiting.push_back({peer.fd, POLLIN, 0});
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < replies; ++i) {
      if (waiting[i].revents == 0) continue;
      Asked& one = *std::find_if(asked.begin(), asked.end(), [&](const Asked& a) { return a.fd == waiting[i].fd; });
      char buffer[512];
      const ssize_t n = ::recv(one.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        one.done = true;
        one.reply.clear();  // no whole line: no answer
        continue;
      }
      one.reply.append(buffer, static_cast<std::size_t>(n));
      if (const std::size_t end = one.reply.find('\n'); end != std::string::npos) {
        one.reply.resize(end);
        one.done = true;
      } else if (one.reply.size() > kRequestLimit) {
        one.reply.clear();
        one.done = true;
      }
    }
    if (std::any_of(waiting.begin() + static_cast<std::ptrdiff_t>(replies), waiting.end(),
                    [](const pollfd& p) { return p.revents != 0; })) {
      all_ready_ = true;
      Service();
    }
  }
  std::vector<std::string> answers;
  for (Asked& one : asked) {
    if (one.done && !one.reply.empty()) answers.push_back(std::move(one.reply));
    ::close(one.fd);
  }
  return answers;
}

}  // namespace tessera::platform
