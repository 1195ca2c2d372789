// The sysop's seat at a node: the terminal the console is drawn on and its keys, and the node's
// watch socket, through which a sysop on any other terminal takes the seat while it is empty.
#pragma once

#include <functional>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/keyboard.h"
#include "platform/linux/linux_serial_kit.h"
#include "platform/console/local_console.h"
#include "platform/console/sysop_terminal.h"

namespace tessera::platform {
class CursesDisplay;
class TerminalKeyboard;
}  // namespace tessera::platform

namespace tessera::platform {

// Ctrl-]: gives an attached terminal back and leaves the node headless.
inline constexpr char kDetachKey = '\x1d';

// The keyboard the framework reads. Each time the door is about to wait it brings the console's
// terminal up to date, and its one descriptor stands for everything that may need the door: the
// terminal's keys, a terminal that can take held-back output again, and the watch socket.
class ConsoleSeat final : public Keyboard {
 public:
  ConsoleSeat(LocalConsole& console, SysopTerminal terminal);
  ~ConsoleSeat() override;
  ConsoleSeat(const ConsoleSeat&) = delete;
  ConsoleSeat& operator=(const ConsoleSeat&) = delete;

  std::string ReadKey() override;
  bool KeyPending() override;
  bool WaitForKey(int milliseconds) override;
  int WaitDescriptor() override;
  void WaitEnded(bool ready) override;
  // The door's own terminal, or a named console, has hung up; an attached watcher's going away
  // is only a detach.
  // A hang-up or termination signal ends a visit without a caller's line as the console's own
  // hang-up does, whether or not a terminal or a watcher is there.
  bool Gone() override { return LineSignalRaised() || (watcher_fd_ < 0 && terminal_.keyboard->Gone()); }

  // Puts the console on another terminal, repainted whole there.
  void Seat(SysopTerminal terminal);
  bool Occupied() const { return terminal_.display->Attached(); }
  // Why the terminal last seated is not used ("" when it is, or there was none to use).
  const std::string& Problem() const { return terminal_.problem; }
  // Offers node `node` to watchers; describe gives "caller's name<TAB>minutes left". The watch
  // socket is opened when the door first sleeps, so nothing of it stands between the start and
  // the caller's first byte; a watcher can only be served by a door that waits anyway. report
  // hears why it could not be opened, or where it was opened instead of the usual place.
  void OfferWatch(int node, std::function<std::string()> describe, const std::string& door,
                  std::function<void(const std::string& problem)> report);
  // Requests from the door's other nodes run by the same user ("node " and a line): `answer`
  // gives the line sent back. Heard while the door waits, as a watcher's are.
  void AnswerNodes(std::function<std::string(const std::string& request)> answer) { answer_nodes_ = std::move(answer); }
  // Sends `request` to the door's other running nodes of this user (node 0: all of them; else
  // those of that number) and gives the answers that came within a second, this node answering
  // theirs meanwhile so that two nodes asking each other at once both hear back. A node that
  // has died is cleared away, not asked.
  std::vector<std::string> AskNodes(int node, const std::string& request);

 private:
  struct Peer {
    int fd;
    std::string text;
    int passed_fd = -1;
  };
  bool SomethingWaits();
  void Service();
  void AcceptPeers();
  bool ReadRequest(Peer& peer);  // false when the peer is done with (answered or gone)
  void Answer(Peer& peer);
  void Detach();
  std::string OpenWatchSocket();  // why not, or where instead, or ""
  void CloseWatchSocket();
  void Watch(int fd, unsigned events);
  bool Ready(int fd) const;

  void Seated();  // terminal_ has just been given
  LocalConsole& console_;
  SysopTerminal terminal_;
  // What terminal_ is, told once when it is seated: a curses screen, a terminal's keyboard, or
  // neither (nullptr). They are asked between every two pieces of output.
  CursesDisplay* curses_ = nullptr;
  TerminalKeyboard* terminal_keys_ = nullptr;
  std::string lookahead_;  // a key taken to see whether it was the detach key
  int epoll_fd_ = -1;
  std::vector<std::pair<int, unsigned>> watched_;  // what the epoll set holds now
  std::vector<std::pair<int, unsigned>> wanted_;
  bool set_current_ = false;  // the epoll set holds what the seat has now
  // What the last look at the epoll set found ready, for the service that follows it; every
  // source counts as ready when no look told.
  std::vector<int> ready_;
  bool all_ready_ = true;
  // Until when the wait's finding that nothing in the set is ready holds (see WaitEnded).
  std::chrono::steady_clock::time_point quiet_until_{};
  bool offered_ = false;  // offered, and the socket not yet tried
  std::string door_;      // the door's command name: its run directory
  std::function<void(const std::string& problem)> report_;
  int listen_fd_ = -1;
  std::string socket_path_;
  ino_t socket_inode_ = 0;
  dev_t socket_device_ = 0;
  int node_ = 0;
  std::function<std::string()> describe_;
  std::vector<Peer> peers_;  // connected, request not yet complete
  int watcher_fd_ = -1;      // the attached watcher's connection
  std::function<std::string(const std::string&)> answer_nodes_;
};

}  // namespace tessera::platform
