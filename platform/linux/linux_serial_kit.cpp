#include "platform/linux/linux_serial_kit.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit_line.h"
#include "platform/terminal/telnet.h"

namespace tessera::platform {
namespace {

// Set by a hang-up or termination signal; the caller is gone for the rest of the process. The
// signal never takes its default course, in any state of the door: the visit ends as on carrier
// loss (drop file written back, line given back) at the next look, and a start-up that has not
// opened the line yet finds it gone as soon as it does.
volatile std::sig_atomic_t line_signal = 0;
// Set when the controlling terminal's window changed size: the next look at the line's window
// size asks the terminal again. The signal itself ends a wait (no SA_RESTART), so the door
// follows the resize at once.
volatile std::sig_atomic_t window_signal = 0;

void OnWindowSignal(int) { window_signal = 1; }

// The write end of a pipe that a wait sleeps on, so a hang-up between the wait's last look at
// the flag and its sleep still wakes it, without masking signals around every wait.
volatile std::sig_atomic_t wake_pipe_write = -1;
int wake_pipe_read = -1;

void OnLineSignal(int) {
  line_signal = 1;
  if (const int fd = wake_pipe_write; fd >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(fd, "", 1);
    errno = saved;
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
// How often a send held by flow control looks at carrier and takes in what arrives.
constexpr int kHeldCheckMs = 250;
// How long after a wait or a read found the line empty a look at it is taken as bound to find
// nothing: what arrives meanwhile wakes the next wait at once, so it is never left unread for
// longer, and a screen's looks for an abort key see it within this much.
constexpr auto kQuietVerdict = std::chrono::milliseconds(2);
// A wait this long or longer is a sleep: the door waits for the caller, not for an answer.
constexpr int kLongSleepMs = 1000;
// What of a run of output or input the kit keeps room for while it sleeps.
constexpr std::size_t kRoomKeptAsleep = 4096;
// What of the heap's free top stays resident through a sleep: the start of the answer to the
// caller's next key is made in it without growing the heap back first. More would keep the key
// from touching fresh pages at all, at the price of that much of every sleeping node's memory.
constexpr std::size_t kHeapKeptAsleep = 8 * 1024;
// How long a release waits for a caller's client to take the door's last text: well under a
// second, since the host and its next caller wait as long for the node.
constexpr int kSentDataWaitMs = 500;
// Telnet answers owed to a client are kept up to this much; past it the kit reads no more, so the
// client's own commands wait in the kernel and a client that never reads costs the door nothing.
constexpr std::size_t kReplyLimit = 1024;
// A client that keeps its answers from leaving this long has gone, as a caller who takes none of
// the door's text is given up on.
constexpr int kRepliesHeldMs = 5000;
// Text is gathered up to this much and goes out in one write before the door waits, so a screen
// and its prompt cost the line one write, not one for every piece.
constexpr std::size_t kGatherBytes = 16 * 1024;
// A socket's buffer takes far more at once than a terminal's, and every write to it wakes the
// peer: a screen goes out there in fewer, larger writes.
constexpr std::size_t kSocketGatherBytes = 64 * 1024;
// On a real serial line a gathered run takes at most this long to leave, so an abort key the
// caller types stops a screen at once there.
constexpr int kSlowRunMs = 100;
constexpr std::size_t kSlowRunLeast = 16;

// How much a line takes in one run: a device with modem signals is a serial line, whose speed
// sets it; a socket, pipe or pty takes what it is given.
std::size_t GatherLimit(const Line& line) {
  if (!line.WatchesModemSignals()) return IsSocket(line.WriteDescriptor()) ? kSocketGatherBytes : kGatherBytes;
  termios settings{};
  if (tcgetattr(line.WriteDescriptor(), &settings) != 0) return kSlowRunLeast;
  static constexpr std::pair<speed_t, std::size_t> kBauds[] = {
      {B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  const speed_t code = cfgetospeed(&settings);
  std::size_t baud = 921600;
  for (const auto& [c, b] : kBauds)
    if (c == code) baud = b;
  // Ten bits a byte on the wire.
  return std::clamp<std::size_t>(baud / 10 * kSlowRunMs / 1000, kSlowRunLeast, kGatherBytes);
}

using Steady = std::chrono::steady_clock;

int MillisecondsSince(Steady::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
}

}  // namespace

struct LinuxSerialKit::Impl {
  bool open = false;
  std::unique_ptr<Line> line;  // null on an open port whose device never opened: no carrier
  std::int16_t port = 0, fossil = 0;  // as the open port was asked for
  // The line let go of by the idle refresh, still in the door's mode, and the port it was.
  std::unique_ptr<Line> suspended;
  std::int16_t suspended_port = 0, suspended_fossil = 0;
  std::string buffer;
  std::size_t head = 0;
  bool hung_up = false;
  bool event_enabled = false;
  bool raised = false;
  bool signal_taken = false;
  std::string problem;    // why the last open found no line
  std::optional<int> handed_fd;  // a connection the host left open, in place of the port
  // Found to be the host's at its first open: the line made it close-on-exec since, so the
  // reopen after an idle refresh does not ask again.
  bool handed_known = false;
  bool telnet_wanted = false;
  // Lives as long as the connection, across the idle refresh's close and reopen.
  std::unique_ptr<TelnetStage> telnet;
  std::string replies;  // owed to the telnet client, sent between two of the door's texts
  std::optional<Steady::time_point> replies_full_since;  // the answers at their limit, not leaving
  // Text taken but not yet on the line (framed, with telnet): gathered until the door waits, or
  // left over from a line that held it back (held).
  std::string unsent;
  bool held = false;
  std::size_t gather_limit = kGatherBytes;
  const Line* limit_for = nullptr;  // the line gather_limit was measured on
  // Until when the last wait's finding holds that nothing has arrived on the line.
  std::chrono::steady_clock::time_point quiet_until{};
  // The line's own window size (a terminal's: a pty behind a telnet daemon or sshd knows the
  // caller's), asked for again after a wait or a resize signal: a terminal that is not the door's
  // controlling one sends no signal when it changes.
  std::pair<int, int> line_window{0, 0};
  bool window_stale = true;
  bool window_not_tty = false;  // the line has no window size to ask for

  std::pair<int, int> LineWindow() {
    if (window_signal != 0) window_signal = 0, window_stale = true;
    if (!window_stale || window_not_tty || !open || !line) return line_window;
    window_stale = false;
    winsize size{};
    if (ioctl(line->ReadDescriptor(), TIOCGWINSZ, &size) != 0) {
      if (errno == ENOTTY || errno == EINVAL) window_not_tty = true;
      return line_window;
    }
    // A terminal nobody gave a size says 0 x 0: nothing is known from it.
    if (size.ws_row > 0 && size.ws_col > 0) line_window = {size.ws_col, size.ws_row};
    return line_window;
  }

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
    if (std::chrono::steady_clock::now() < quiet_until) return;  // a read now is bound to fail
    if (head > 0 && head == buffer.size()) buffer.clear(), head = 0;
    if (head > kBufferLimit / 2) buffer.erase(0, std::exchange(head, 0));
    char chunk[4096];
    while (Buffered() < kBufferLimit && !RepliesFull()) {
      ssize_t n = read(line->ReadDescriptor(), chunk, sizeof chunk);
      if (n > 0) {
        if (telnet)
          telnet->Receive(std::string_view(chunk, static_cast<std::size_t>(n)), buffer, replies);
        else
          buffer.append(chunk, static_cast<std::size_t>(n));
        // A read that comes back short has taken all the line held: another now is bound to
        // find it empty. An end of the line that came with these bytes wakes the next wait.
        if (static_cast<std::size_t>(n) < sizeof chunk) {
          quiet_until = std::chrono::steady_clock::now() + kQuietVerdict;
          break;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The line is empty: a read now is bound to fail, as after a wait that found it so.
        quiet_until = std::chrono::steady_clock::now() + kQuietVerdict;
        break;
      }
      hung_up = true;
      return;
    }
    if (may_answer) SendReplies();
    GiveUpOnHeldReplies();
  }

  bool RepliesFull() const { return replies.size() >= kReplyLimit; }

  // The answers stay at their limit only while the client takes none of them: after a while it
  // counts as gone, and the visit ends as after a hang-up.
  void GiveUpOnHeldReplies() {
    if (!RepliesFull()) {
      replies_full_since.reset();
      return;
    }
    if (!replies_full_since) replies_full_since = Steady::now();
    if (MillisecondsSince(*replies_full_since) >= kRepliesHeldMs) hung_up = true;
  }

  // Best effort without waiting: text the line held back first, then the answers; what the line
  // cannot take now goes with the next text. Text still being gathered waits for its flush (none
  // of it has left, so the answers may go ahead of it).
  void SendReplies() {
    for (std::string* owed : {&unsent, &replies}) {
      if (owed == &unsent && !held) continue;
      while (!owed->empty() && line && !hung_up) {
        ssize_t n = write(line->WriteDescriptor(), owed->data(), owed->size());
        if (n > 0) {
          owed->erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
          if (errno != EAGAIN && errno != EWOULDBLOCK) hung_up = true;
          return;
        }
      }
    }
  }

  // A connection asked to speak telnet does, once a line is there. The door offers its options
  // (once per connection) only where it is the first to speak telnet: on a socket it was given
  // on standard input and output. A connection a host hands over by number was negotiated by
  // the host, and a pty or pipe relays a client whose server spoke first: there the door only
  // answers. A terminal handed over by number has its telnet handled by its server.
  void StartTelnet() {
    if (!telnet_wanted || telnet || !line) return;
    const int fd = line->ReadDescriptor();
    if (handed_fd && isatty(fd)) return;
    telnet = std::make_unique<TelnetStage>();
    if (!handed_fd && IsSocket(fd)) replies += telnet->Opening();
    SendReplies();
  }

  // Writes what the line takes of first then second, waiting for room while flow control or a
  // slow peer holds it, but no longer than a while without progress, so that a caller holding the
  // output (XOFF) never stops the guard; gives the count written.
  std::size_t Write(std::string_view first, std::string_view second = {}) {
    const std::size_t total = first.size() + second.size();
    std::size_t sent = 0;
    Steady::time_point stalled = Steady::now();
    while (sent < total) {
      if (LineGone()) return total;
      iovec pieces[2];
      int count = 0;
      if (sent < first.size()) pieces[count++] = {const_cast<char*>(first.data() + sent), first.size() - sent};
      const std::size_t into_second = sent > first.size() ? sent - first.size() : 0;
      if (into_second < second.size())
        pieces[count++] = {const_cast<char*>(second.data() + into_second), second.size() - into_second};
      ssize_t n = writev(line->WriteDescriptor(), pieces, count);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        stalled = Steady::now();
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const int left = kSendHoldMilliseconds - MillisecondsSince(stalled);
        if (left <= 0) break;
        WaitWritable(left);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        hung_up = true;  // EPIPE, ECONNRESET, EIO: the peer is gone
      }
    }
    return sent;
  }

  // The open line's run, measured once for each line opened.
  void MeasureGatherLimit() {
    if (limit_for != line.get()) gather_limit = GatherLimit(*line), limit_for = line.get();
  }

  // Sends what was gathered, as SendText would have sent it; what the line holds back stays,
  // and counts as held.
  void Flush() {
    if (unsent.empty()) return void(held = false);
    if (!open) return unsent.clear(), void(held = false);
    unsent.erase(0, std::min(Write(unsent), unsent.size()));
    held = !unsent.empty();
  }

  // Waits for room on the line, at most a short while so that carrier is looked at again.
  // Input is taken in meanwhile, so the kernel's buffer never fills behind a held line.
  void WaitWritable(int milliseconds) {
    pollfd out{line->WriteDescriptor(), POLLOUT, 0};
    int ready = poll(&out, 1, std::clamp(milliseconds, 1, kHeldCheckMs));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hung_up = true;
    Fill(false);
  }

  // Gives the line up; a final release (not the idle refresh's) first lets the last text leave.
  void Release(bool final_release = true) {
    Flush();
    if (final_release && line && !hung_up) LetSentDataLeave(line->WriteDescriptor(), kSentDataWaitMs);
    line.reset();
    unsent.clear();
    held = false;
    open = false;
    hung_up = false;
    buffer.clear();
    head = 0;
  }
};

// Before the door opens anything of its own (the sysop's console above all), what is open is
// what the host left: only those may be named as the caller's connection.
LinuxSerialKit::LinuxSerialKit() : impl_(std::make_unique<Impl>()) {}

LinuxSerialKit::~LinuxSerialKit() { ClosePort(); }

void LinuxSerialKit::OpenPort(std::int16_t port, std::int16_t& word, const LineSettings& settings, bool fossil) {
  Impl& kit = *impl_;
  if (kit.open) kit.Release();
  kit.problem.clear();
  // The same port again after the refresh's close is taken up where it was left, with the host's
  // settings still saved from the first open; any other port gives that line back first.
  std::unique_ptr<Line> resumed;
  if (kit.suspended && kit.suspended_port == port && (kit.suspended_fossil == 1) == (fossil == 1))
    resumed = std::move(kit.suspended);
  kit.suspended.reset();
  if (port <= 0) {
    if (fossil == 1) word = 0;
    return;
  }
  IgnoreBrokenPipe();
  kit.port = port;
  kit.fossil = fossil;
  kit.window_stale = true;
  kit.window_not_tty = false;
  if (resumed && !resumed->Resume(kit.problem)) resumed.reset();
  if (kit.handed_fd) {
    if (resumed)
      kit.line = std::move(resumed);
    else if (!kit.handed_known && !HandedOver(*kit.handed_fd))
      kit.problem = NotHandedOver(*kit.handed_fd);
    else {
      kit.line = OpenDescriptorLine(*kit.handed_fd, settings, kit.problem);
      if (kit.line) kit.handed_known = true;
    }
    if (fossil == 1) word = kit.line ? kFossilReady : std::int16_t{0};
    kit.open = true;
    kit.StartTelnet();
    return;
  }
  if (fossil == 1) {
    kit.line = resumed ? std::move(resumed) : OpenStdioLine(settings);
    word = kit.line ? kFossilReady : std::int16_t{0};
    kit.open = kit.line != nullptr;
    kit.StartTelnet();
    return;
  }
  // The IRQ in `word` picks an interrupt line on a PC; the kernel owns that here. A suspended
  // device that would not open again is not opened afresh: that would save the door's own mode
  // as the host's.
  if (resumed)
    kit.line = std::move(resumed);
  else if (kit.problem.empty())
    kit.line = OpenTtyLine(PortFromNumber(port), settings, kit.problem);
  kit.open = true;
}

std::string LinuxSerialKit::PortProblem() { return impl_->problem; }

// A telnet client's own report first: the line between it and the door, where there is one, is
// only a relay.
std::pair<int, int> LinuxSerialKit::ReportedWindow() {
  if (impl_->telnet && impl_->telnet->Width() > 0 && impl_->telnet->Height() > 0)
    return {impl_->telnet->Width(), impl_->telnet->Height()};
  return impl_->LineWindow();
}

void LinuxSerialKit::UseConnection(std::optional<int> descriptor, bool telnet) {
  impl_->handed_fd = descriptor;
  impl_->handed_known = false;
  impl_->telnet_wanted = telnet;
}

void LinuxSerialKit::ClosePort() {
  if (impl_->open) impl_->Release();
  impl_->suspended.reset();
}

void LinuxSerialKit::ClosePortForReopen() {
  Impl& kit = *impl_;
  if (!kit.open) return;
  kit.Flush();
  kit.suspended.reset();
  if (kit.line) {
    kit.line->Suspend();
    kit.suspended = std::move(kit.line);
    kit.suspended_port = kit.port;
    kit.suspended_fossil = kit.fossil;
  }
  kit.Release(false);
}

bool LinuxSerialKit::ReopenRefreshesPort() const {
  const Impl& kit = *impl_;
  // Before the line is known, as a tty would be: nothing is skipped on a guess.
  return !kit.open || !kit.line || kit.line->SuspendCloses();
}

void LinuxSerialKit::PurgeInput() {
  if (!impl_->open) return;
  if (impl_->line) impl_->line->DiscardKernelInput();
  impl_->quiet_until = {};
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

std::size_t LinuxSerialKit::SendText(std::string_view bytes) {
  Impl& kit = *impl_;
  if (!kit.open) return bytes.size();
  if (kit.LineGone()) return kit.unsent.clear(), kit.held = false, bytes.size();
  kit.MeasureGatherLimit();
  // Nothing to send is the word to send what was gathered.
  const bool gather = !bytes.empty() && !kit.held;
  if (!kit.telnet) {
    // A text that fills a run by itself goes from the caller's own buffer, not copied first.
    if (gather && kit.unsent.size() + bytes.size() < kit.gather_limit) return kit.unsent.append(bytes), bytes.size();
    // On a line that holds its output back, the count says how much of this text it took.
    const std::size_t before = kit.unsent.size();
    const std::size_t sent = kit.Write(kit.unsent, bytes);
    if (sent < before) {
      kit.unsent.erase(0, sent);
      kit.held = true;
      return 0;
    }
    kit.unsent.clear();
    kit.held = sent - before < bytes.size();
    return sent - before;
  }
  // Telnet framing changes the count, so a text is framed once, with the answers still owed in
  // front: all of it counts as taken, and what the line would not take yet goes first next time.
  // The answers join only a line that has taken all before: a client that takes nothing keeps them
  // at their limit, where they count against it, instead of piling up behind the text.
  if (kit.unsent.empty()) kit.unsent = std::exchange(kit.replies, {});
  // A run as long as the line takes at once (a screen file's) that needs no framing goes out from
  // the caller's own buffer behind what is owed, not copied first; only what the line leaves of
  // it is kept.
  if ((!gather || kit.unsent.size() + bytes.size() >= kit.gather_limit) && kit.telnet->PassesUnchanged(bytes)) {
    const std::size_t sent = kit.Write(kit.unsent, bytes);
    const std::size_t owed_sent = std::min(sent, kit.unsent.size());
    kit.unsent.erase(0, owed_sent).append(bytes.substr(std::min(sent - owed_sent, bytes.size())));
    kit.held = !kit.unsent.empty();
    return bytes.size();
  }
  kit.telnet->EscapeOnto(bytes, kit.unsent);
  if (!gather || kit.unsent.size() > kit.gather_limit) kit.Flush();
  return bytes.size();
}

void LinuxSerialKit::Flush() { impl_->Flush(); }

std::size_t LinuxSerialKit::RunBytes() {
  if (!impl_->open || !impl_->line) return 0;
  impl_->MeasureGatherLimit();
  return impl_->gather_limit;
}

bool LinuxSerialKit::OutputPending() {
  return impl_->open && impl_->held && !impl_->unsent.empty() && !impl_->CarrierOff();
}

void LinuxSerialKit::PurgeOutput() {
  impl_->unsent.clear();
  impl_->held = false;
  if (impl_->open && impl_->line) impl_->line->DiscardKernelOutput();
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

// One ppoll per wake: the line, the sysop's keyboard (one descriptor for all the console's
// sources) and the signal pipe. Nothing is read that the wait has not found ready.
void LinuxSerialKit::WaitForInput(Keyboard& keyboard, int milliseconds) {
  Impl& kit = *impl_;
  kit.Flush();
  if (keyboard.KeyPending()) return;
  if (kit.open) {
    kit.Fill();
    if (kit.Buffered() > 0 || kit.CarrierOff()) return;
  }
  // A node spends nearly all its life asleep, a thousand of them at once: before a long sleep the
  // heap's pages the door has let go of since (a screen's buffers, a run of output) go back to the
  // system rather than stay resident for nothing, all but a little at the top for the next key.
  // With none to give back this makes no call.
  if (milliseconds >= kLongSleepMs) {
    for (std::string* room : {&kit.unsent, &kit.buffer})
      if (room->empty() && room->capacity() > kRoomKeptAsleep) std::string().swap(*room);
    malloc_trim(kHeapKeptAsleep);
  }
  if (wake_pipe_read < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_pipe_read = ends[0];
      wake_pipe_write = ends[1];
    }
  }
  pollfd fds[3];
  nfds_t count = 0;
  const bool line_polled = kit.open && kit.line;
  // With the answers at their limit nothing is read until they can leave: wait for room instead,
  // looking at the time they have been held.
  const bool answers_held = line_polled && kit.RepliesFull();
  if (answers_held)
    fds[count++] = {kit.line->WriteDescriptor(), POLLOUT, 0};
  else if (line_polled)
    fds[count++] = {kit.line->ReadDescriptor(), POLLIN, 0};
  const nfds_t keys = count;
  const int key_fd = keyboard.WaitDescriptor();
  if (key_fd >= 0) fds[count++] = {key_fd, POLLIN, 0};
  if (wake_pipe_read >= 0) fds[count++] = {wake_pipe_read, POLLIN, 0};
  bool keys_polled = key_fd >= 0;

  const Steady::time_point start = Steady::now();
  const int total = std::max(milliseconds, 0);
  const bool slice = line_polled && (answers_held || kit.line->WatchesModemSignals());
  bool line_woke = false, keys_woke = false;
  while (line_signal == 0) {
    const int left = total - MillisecondsSince(start);
    if (left <= 0) break;
    const int step = slice ? std::min(left, kModemCheckMs) : left;
    const timespec timeout{step / 1000, static_cast<long>(step % 1000) * 1'000'000L};
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    const int ready = ppoll(fds, count, &timeout, nullptr);
    if (ready > 0 && line_polled && fds[0].revents != 0) line_woke = true;
    if (ready > 0 && keys_polled && fds[keys].revents != 0) {
      // A sysop terminal that has gone away reports a hang-up on every poll; waking for it would
      // spin. It stops counting as a reason to wake once no key is left in it.
      if ((fds[keys].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !keyboard.KeyPending()) {
        std::copy(fds + keys + 1, fds + count, fds + keys);
        --count;
        keys_polled = false;
        if (!line_woke) continue;
      } else {
        keys_woke = true;
      }
    }
    if (answers_held && ready == 0) {
      kit.Fill();  // sends what it can, and gives up on a client that has taken nothing for long
      if (!kit.RepliesFull()) break;
    }
    if (ready != 0 || kit.CarrierOff()) break;
  }
  if (line_woke) {
    kit.quiet_until = {};
    kit.Fill();
  } else if (line_polled) {
    kit.quiet_until = Steady::now() + kQuietVerdict;
  }
  if (key_fd >= 0) keyboard.WaitEnded(keys_woke);
  kit.window_stale = true;
}

void InstallLineSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnLineSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll must end when the caller is gone
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction resized {};
  resized.sa_handler = OnWindowSignal;
  sigemptyset(&resized.sa_mask);
  // A resize is no reason for a read of a file or a wait for the shell to fail; a wait for the
  // caller ends all the same, as a poll is never restarted.
  resized.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resized, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool LineSignalRaised() { return line_signal != 0; }

}  // namespace tessera::platform
