#include "platform/linux_serial_kit.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "platform/keyboard.h"
#include "platform/serial_kit_line.h"
#include "platform/telnet.h"

namespace platform {
namespace {

// Set by a hang-up or termination signal; the caller is gone for the rest of the process.
volatile std::sig_atomic_t line_signal = 0;
// Kits alive that have opened a line. Without one (a local run, or start-up) there is no
// carrier-loss path to end the door, so the signal takes its default course. A kit between a
// close and a reopen still counts: the idle refresh must not turn a signal into a sudden death.
volatile std::sig_atomic_t kits_with_line = 0;
volatile std::sig_atomic_t signals_held = 0;

void OnLineSignal(int number) {
  line_signal = 1;
  if (kits_with_line == 0 && signals_held == 0) {
    signal(number, SIG_DFL);
    raise(number);
  }
}

// A peer that hangs up mid-write must show as carrier loss, not kill the door before the drop
// file is written back.
void IgnoreBrokenPipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }
}

// The old UART base addresses of COM1-COM4; drop files of some hosts give these.
int PortFromNumber(int number) {
  switch (number) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    default: return number;
  }
}

// Past this the kit stops reading, so a tty's own flow control holds the caller back.
constexpr std::size_t kBufferLimit = 64 * 1024;
// How often a wait on a line with modem signals looks at DCD, which no descriptor reports.
constexpr int kModemCheckMs = 200;
// How long a release waits for a caller's client to take the door's last text.
constexpr int kSentDataWaitMs = 5000;

}  // namespace

struct LinuxSerialKit::Impl {
  bool open = false;
  std::unique_ptr<Line> line;  // null on an open port whose device never opened: no carrier
  std::string buffer;
  std::size_t head = 0;
  bool hung_up = false;
  bool event_enabled = false;
  bool raised = false;
  bool signal_taken = false;
  bool counted = false;  // in kits_with_line
  std::string problem;    // why the last open found no line
  std::optional<int> handed_fd;  // a connection the host left open, in place of the port
  bool telnet_wanted = false;
  // Lives as long as the connection, across the idle refresh's close and reopen.
  std::unique_ptr<TelnetStage> telnet;
  std::string replies;  // owed to the telnet client, sent between two of the door's texts

  std::size_t Buffered() const { return buffer.size() - head; }

  bool CarrierOff() {
    if (!open) return false;
    if (line_signal != 0 || hung_up || !line) return true;
    return line->ModemCarrierOff();
  }

  // Carrier is gone: raise the event (when armed) and say so.
  bool LineGone() {
    if (!CarrierOff()) return false;
    if (event_enabled) raised = true;
    return true;
  }

  // Takes in whatever has arrived, without waiting; end of file or an I/O error is a hang-up.
  // Telnet commands are answered here unless a text is half sent.
  void Fill(bool may_answer = true) {
    if (!open || !line || hung_up) return;
    if (head > 0 && head == buffer.size()) buffer.clear(), head = 0;
    if (head > kBufferLimit / 2) buffer.erase(0, std::exchange(head, 0));
    char chunk[4096];
    while (Buffered() < kBufferLimit) {
      ssize_t n = read(line->ReadDescriptor(), chunk, sizeof chunk);
      if (n > 0) {
        if (telnet)
          telnet->Receive(std::string_view(chunk, static_cast<std::size_t>(n)), buffer, replies);
        else
          buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      hung_up = true;
      return;
    }
    if (may_answer) SendReplies();
  }

  // Best effort without waiting: what the socket cannot take now goes with the next text.
  void SendReplies() {
    while (!replies.empty() && line && !hung_up) {
      ssize_t n = write(line->WriteDescriptor(), replies.data(), replies.size());
      if (n > 0) {
        replies.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EINTR) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) hung_up = true;
        return;
      }
    }
  }

  // A connection asked to speak telnet does, once a line is there; the door's requests go out
  // once per connection.
  void StartTelnet() {
    if (!telnet_wanted || telnet || !line || isatty(line->ReadDescriptor())) return;
    telnet = std::make_unique<TelnetStage>();
    replies += telnet->Opening();
    SendReplies();
  }

  // Waits for room on the line, at most a short while so that carrier is looked at again.
  void WaitWritable() {
    pollfd out{line->WriteDescriptor(), POLLOUT, 0};
    int ready = poll(&out, 1, 250);
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hung_up = true;
    Fill(false);
  }

  void Release() {
    if (line && !hung_up) LetSentDataLeave(line->WriteDescriptor(), kSentDataWaitMs);
    line.reset();
    open = false;
    hung_up = false;
    buffer.clear();
    head = 0;
  }
};

LinuxSerialKit::LinuxSerialKit() : impl_(std::make_unique<Impl>()) {}

LinuxSerialKit::~LinuxSerialKit() {
  ClosePort();
  if (impl_->counted) kits_with_line = kits_with_line - 1;
}

void LinuxSerialKit::OpenPort(std::int16_t port, std::int16_t& word, std::int16_t data_bits, std::int16_t parity,
                              std::int32_t speed, std::int16_t flow_control, std::int16_t fossil) {
  ClosePort();
  impl_->problem.clear();
  if (port <= 0) {
    if (fossil == 1) word = 0;
    return;
  }
  if (!impl_->counted) {
    impl_->counted = true;
    kits_with_line = kits_with_line + 1;
  }
  IgnoreBrokenPipe();
  LineSettings settings{data_bits, parity, speed, flow_control};
  if (impl_->handed_fd) {
    impl_->line = OpenDescriptorLine(*impl_->handed_fd, settings, impl_->problem);
    if (fossil == 1) word = impl_->line ? kFossilReady : std::int16_t{0};
    impl_->open = true;
    impl_->StartTelnet();
    return;
  }
  if (fossil == 1) {
    impl_->line = OpenStdioLine(settings);
    word = impl_->line ? kFossilReady : std::int16_t{0};
    impl_->open = impl_->line != nullptr;
    impl_->StartTelnet();
    return;
  }
  // The IRQ in `word` picks an interrupt line on a PC; the kernel owns that here.
  impl_->line = OpenTtyLine(PortFromNumber(port), settings, impl_->problem);
  impl_->open = true;
}

std::string LinuxSerialKit::PortProblem() { return impl_->problem; }

void LinuxSerialKit::UseConnection(std::optional<int> descriptor, bool telnet) {
  impl_->handed_fd = descriptor;
  impl_->telnet_wanted = telnet;
}

void LinuxSerialKit::ClosePort() {
  if (impl_->open) impl_->Release();
}

void LinuxSerialKit::PurgeInput() {
  if (!impl_->open) return;
  if (impl_->line) impl_->line->DiscardKernelInput();
  // Sockets and pipes have no flush: read what is there and drop it.
  do {
    impl_->buffer.clear();
    impl_->head = 0;
    impl_->Fill();
  } while (impl_->Buffered() >= kBufferLimit);
  impl_->buffer.clear();
  impl_->head = 0;
}

bool LinuxSerialKit::ByteWaiting() {
  if (!impl_->open) return false;
  impl_->Fill();
  if (impl_->LineGone()) return false;
  return impl_->Buffered() > 0;
}

std::uint8_t LinuxSerialKit::ReadByte() {
  if (!ByteWaiting()) return 0;
  return static_cast<std::uint8_t>(impl_->buffer[impl_->head++]);
}

bool LinuxSerialKit::CarrierGone() {
  if (!impl_->open) return false;
  impl_->Fill();
  return impl_->CarrierOff();
}

void LinuxSerialKit::SendText(std::string_view bytes) {
  if (!impl_->open) return;
  std::string framed;  // on telnet: the answers still owed, then the text escaped
  if (impl_->telnet) bytes = framed = std::exchange(impl_->replies, {}) + impl_->telnet->Escape(bytes);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (impl_->LineGone()) return;
    ssize_t n = write(impl_->line->WriteDescriptor(), bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      impl_->WaitWritable();  // flow control, or a slow peer
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      impl_->hung_up = true;  // EPIPE, ECONNRESET, EIO: the peer is gone
    }
  }
}

void LinuxSerialKit::EnableCarrierLossEvent(bool enabled) { impl_->event_enabled = enabled; }

bool LinuxSerialKit::TakeCarrierLossEvent() {
  // A signal raises the event by itself, even when nothing has touched the line since.
  if (impl_->event_enabled && impl_->open && line_signal != 0 && !impl_->signal_taken) {
    impl_->signal_taken = true;
    impl_->raised = true;
  }
  return std::exchange(impl_->raised, false);
}

void LinuxSerialKit::WaitForInput(Keyboard& keyboard, int milliseconds) {
  Impl& kit = *impl_;
  if (keyboard.KeyPending()) return;
  if (kit.open) {
    kit.Fill();
    if (kit.Buffered() > 0 || kit.CarrierOff()) return;
  }
  pollfd fds[2];
  nfds_t count = 0;
  bool line_polled = kit.open && kit.line;
  if (line_polled) fds[count++] = {kit.line->ReadDescriptor(), POLLIN, 0};
  if (int key_fd = keyboard.WaitDescriptor(); key_fd >= 0) fds[count++] = {key_fd, POLLIN, 0};

  // The signals stay blocked from the last look at the flag until ppoll sleeps, so a hang-up
  // arriving in between still wakes the wait instead of being slept through.
  sigset_t line_signals, before;
  sigemptyset(&line_signals);
  sigaddset(&line_signals, SIGHUP);
  sigaddset(&line_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &line_signals, &before);
  int left = std::max(milliseconds, 0);
  bool slice = line_polled && kit.line->WatchesModemSignals();
  while (line_signal == 0) {
    int step = slice ? std::min(left, kModemCheckMs) : left;
    timespec timeout{step / 1000, static_cast<long>(step % 1000) * 1'000'000L};
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    int ready = ppoll(fds, count, &timeout, &before);
    left -= step;
    if (ready != 0 || left <= 0 || kit.CarrierOff()) break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (line_polled && fds[0].revents != 0) kit.Fill();
}

void HoldLineSignals(bool held) { signals_held = held ? 1 : 0; }

bool LineSignalRaised() { return line_signal != 0; }

void InstallLineSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnLineSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll must end when the caller is gone
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace platform
