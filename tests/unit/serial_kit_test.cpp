// The Linux serial kit over real kernel objects: pseudo-terminals, socket pairs and pipes.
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

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The last argument of OpenPort picks the kind of line: the tests use kDirect with a COM number or
// a handed-over descriptor, and kFossil with standard input and output.
constexpr std::int16_t kFossil = 1, kDirect = 0;

// The word goes in by reference because a FOSSIL open writes its answer there; OpenFossil hands
// that answer back to its caller.
void Open(LinuxSerialKit& kit, std::int16_t port, std::int16_t& word, std::int16_t fossil) {
  kit.OpenPort(port, word, 0, 0, 0, 3, fossil);
}

std::int16_t OpenDirect(LinuxSerialKit& kit, std::int16_t port = 1) {
  std::int16_t irq = 0;
  Open(kit, port, irq, kDirect);
  return irq;
}

std::int16_t OpenFossil(LinuxSerialKit& kit) {
  // -1 is neither answer the tests look for (6484 when the line is ready, 0 when it is not), so an
  // open that left the word alone would fail them.
  std::int16_t answer = -1;
  Open(kit, 1, answer, kFossil);
  return answer;
}

// Collects `count` bytes from the kit, sleeping in WaitForInput in between.
std::string ReadFromKit(LinuxSerialKit& kit, std::size_t count) {
  NoKeyboard keyboard;
  std::string got;
  // One deadline covers the whole read. When it passes, the short string is returned, so the
  // caller's comparison fails instead of the test hanging.
  auto give_up = Steady::now() + 5s;
  while (got.size() < count && Steady::now() < give_up) {
    // A sleep of at most 200 ms brings the loop back to its deadline. The inner loop stops at
    // `count`, so surplus bytes stay in the kit: after ReadFromKit(kit, 1) on "last words", nine
    // bytes are still to be read.
    kit.WaitForInput(keyboard, 200);
    while (got.size() < count && kit.ByteWaiting()) got += static_cast<char>(kit.ReadByte());
  }
  return got;
}

// Reads `count` bytes from a plain descriptor, for the far end of the line.
std::string ReadFromFd(int fd, std::size_t count) {
  std::string got;
  auto give_up = Steady::now() + 5s;
  while (got.size() < count && Steady::now() < give_up) {
    pollfd in{fd, POLLIN, 0};
    // A timeout or an interrupted poll just tries again until the deadline. A hang-up makes poll
    // return 1, and the read below then gives 0 or an error, which ends the loop early.
    if (poll(&in, 1, 100) <= 0) continue;
    char chunk[65536];
    // Asks for no more than is still missing, so bytes past `count` stay in the kernel for the
    // next call. Tests that read one line's output in several steps depend on this.
    ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// ASSERT_EQ leaves this function alone: after a short write the test is marked as failed but its
// body carries on. The size comes from the string, so zero bytes are sent too, provided the caller
// built the string with an explicit length.
void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Owns the master end of a pseudo-terminal. `slave` stays empty if a step of the set-up fails, and
// that is what the tests check before using it. Closing the master is how they make the far end
// hang up.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave cannot be opened before grantpt and unlockpt have succeeded. ptsname returns a
    // buffer that later calls reuse, so the name is copied into the string at once.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() { CloseMaster(); }
  void CloseMaster() {
    if (master >= 0) close(master);
    // Makes a second call do nothing. A test that hung up by hand still runs the destructor, which
    // could otherwise close an unrelated descriptor that had been given the same number since.
    master = -1;
  }
};

// Sets an environment variable for the lifetime of the object and then puts the earlier state
// back. `had_` tells a variable that was empty from one that was not set at all, which has to be
// removed again.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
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
  // The descriptor is borrowed: the test that made the pipe also closes it.
  explicit PipeKeyboard(int fd) : fd_(fd) {}
  std::string ReadKey() override { return {}; }
  // Reports no key even when the pipe holds a byte, so the state of the descriptor is the one
  // thing through which this keyboard can affect a wait.
  bool KeyPending() override { return false; }
  bool WaitForKey(int) override { return false; }
  int WaitDescriptor() override { return fd_; }

 private:
  int fd_;
};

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

int RunInChild(const std::function<int()>& body) {
  // fork copies unwritten stdio buffers into the child; emptying them first keeps the same text
  // from being printed by both processes.
  std::fflush(nullptr);
  pid_t pid = fork();
  // _exit skips the exit handlers and static destructors the child inherited from the test runner.
  // It also skips flushing stdio, but stderr is unbuffered, so CHILD_CHECK messages still come
  // out.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // This is the raw wait status, not the exit code, so that a caller can tell a child that
  // returned from one that a signal ended.
  return status;
}

void ExpectChildPasses(const std::function<int()>& body) {
  int status = RunInChild(body);
  // The exit code means something only after a normal exit, hence the fatal check first. Failures
  // recorded by the framework's own macros inside the body would stay in the child's memory, so
  // bodies report through CHILD_CHECK and their return value.
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Puts `in` on descriptor 0 and `out` on descriptor 1 (in the child).
void InstallStdio(int in, int out) {
  // dup2 leaves the source descriptors open, so a test that wants 0 and 1 to be the last
  // references closes its own copy afterwards. Given the same source twice, both share one set of
  // status flags such as O_NONBLOCK.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
}

// --- no port -------------------------------------------------------------------------------

TEST(SerialKitTest, WithoutAnOpenPortEveryOperationIsInert) {
  struct Case {
    const char* name;
    std::function<void(LinuxSerialKit&)> setup;
  } cases[] = {
      {"never opened", [](LinuxSerialKit&) {}},
      {"opened with port 0", [](LinuxSerialKit& kit) {
         std::int16_t word = 4;
         Open(kit, 0, word, kDirect);
       }},
      {"FOSSIL port 0", [](LinuxSerialKit& kit) {
         // A value the kit is not expected to answer with, so the zero below proves that the open
         // wrote the word.
         std::int16_t word = -1;
         Open(kit, 0, word, kFossil);
         EXPECT_EQ(word, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxSerialKit kit;
    // Without this the check for no event would hold trivially, since a kit with the event
    // disabled raises none even on a real loss.
    kit.EnableCarrierLossEvent(true);
    c.setup(kit);
    kit.SendText("ignored");
    kit.Flush();
    kit.PurgeInput();
    EXPECT_FALSE(kit.ByteWaiting());
    EXPECT_EQ(kit.ReadByte(), 0);
    EXPECT_FALSE(kit.CarrierGone());
    EXPECT_FALSE(kit.TakeCarrierLossEvent());
    kit.ClosePort();
    auto start = Steady::now();
    NoKeyboard keyboard;
    kit.WaitForInput(keyboard, 30);
    EXPECT_GE(Steady::now() - start, 25ms) << "a wait with nothing to wake it still sleeps";
  }
}

// --- direct port on a pseudo-terminal ------------------------------------------------------

class DirectPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.slave.empty());
    // O_NOCTTY keeps the pty from becoming the test runner's controlling terminal. As long as this
    // descriptor is open, the kit's own close is not the last close of the slave, so the master
    // sees no hang-up between a close and a reopen.
    observer = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
  }
  void TearDown() override { close(observer); }

  // Settings belong to the terminal and not to a descriptor, so the observer sees whatever the kit
  // has set through a descriptor of its own.
  termios SlaveSettings() const {
    termios t{};
    tcgetattr(observer, &t);
    return t;
  }

  // Must stay declared before `com1`, whose initialiser reads pty.slave: members are built in the
  // order of declaration. COM1 therefore names the slave before a test body creates its kit.
  Pty pty;
  EnvScope com1{"COM1", pty.slave};
  int observer = -1;  // our own view of the slave, to read its settings
};

TEST_F(DirectPortTest, BytesTravelBothWaysWithoutTranslation) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  EXPECT_FALSE(kit.CarrierGone());
  // A cooked line would change or act on several of these six bytes: it would turn the CR into an
  // LF and take Ctrl-C as a signal key.
  WriteAll(pty.master, "A\r\nB\x03\x1b");
  EXPECT_EQ(ReadFromKit(kit, 6), "A\r\nB\x03\x1b");
}

TEST_F(DirectPortTest, PurgeInputDropsWhatWasReceived) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  NoKeyboard keyboard;
  WriteAll(pty.master, "stale");
  // A wait may end before the bytes are there, so this tries up to 20 times, about two seconds in
  // all. The purge below is only a real test once something has been received.
  for (int i = 0; i < 20 && !kit.ByteWaiting(); ++i) kit.WaitForInput(keyboard, 100);
  ASSERT_TRUE(kit.ByteWaiting());
  kit.PurgeInput();
  EXPECT_FALSE(kit.ByteWaiting());
  EXPECT_EQ(kit.ReadByte(), 0);
  // A purge drops what came before it and must not harm the line: the next key has to arrive, with
  // nothing of "stale" in front of it.
  WriteAll(pty.master, "k");
  EXPECT_EQ(ReadFromKit(kit, 1), "k");
}

TEST_F(DirectPortTest, SendTextGoesOutRawAndInOrder) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  // The LF after "line" has no CR before it, so output processing would show up as an added CR.
  // With the letters the text is 10 + 2000 = 2010 bytes, which the pty has to hold, as nobody
  // reads until Flush has returned.
  std::string text = "line\none\r\n";
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  kit.SendText(text);
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, text.size()), text);
}

TEST_F(DirectPortTest, RawWhileOpenRestoredOnCloseAndOpensAgain) {
  termios before = SlaveSettings();
  ASSERT_NE(before.c_lflag & ECHO, 0u) << "a fresh pty starts cooked";
  LinuxSerialKit kit;
  OpenDirect(kit);
  termios raw = SlaveSettings();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // Software flow control stays on in both directions although the line is otherwise raw. The
  // tests with Ctrl-S and Ctrl-Q further down rest on this.
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_NE(raw.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u) << "closing must not drop DTR";
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before)) << "speed 0 keeps the line speed";

  kit.ClosePort();
  termios after = SlaveSettings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // The expected value is the old one with HUPCL masked out, so this holds whether or not the host
  // had the flag set; the other control bits must match exactly.
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL)) << "all but the hang-up on close";
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  kit.ClosePort();  // a second close does nothing

  // The same kit object opens the port a second time and has to carry bytes both ways, which shows
  // that two closes left no stale state behind.
  OpenDirect(kit);
  WriteAll(pty.master, "again");
  EXPECT_EQ(ReadFromKit(kit, 5), "again");
  kit.SendText("back");
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, 4), "back");
}

TEST_F(DirectPortTest, ClosingNeverHangsUpEvenWhenTheHostSetHupcl) {
  termios host = SlaveSettings();
  // With the flag set on purpose, a close that restored the saved settings bit for bit would fail
  // here. The kit has to clear this one bit in what it puts back.
  host.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(observer, TCSANOW, &host), 0);
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.ClosePort();
  EXPECT_EQ(SlaveSettings().c_cflag & HUPCL, 0u) << "restoring HUPCL would drop DTR and hang up the caller";
}

// What a caller meets on the line while the door holds it: no echo, no signal keys, no CR/LF
// translation.
bool DoorsMode(const termios& t) {
  // Checks only that these bits are clear. Flow control, character size and speed are not looked
  // at, so a line with IXON set still counts as being in the door's mode.
  return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | INLCR | IGNCR)) == 0 &&
         (t.c_oflag & OPOST) == 0;
}

// HUPCL is masked on both sides because a close clears it: a host that had it set and gets the
// rest back still compares equal. The control characters in c_cc are not compared.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         (a.c_cflag & ~static_cast<tcflag_t>(HUPCL)) == (b.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

TEST_F(DirectPortTest, TheRefreshKeepsTheDoorsModeAndOnlyTheLastReleaseGivesTheHostsBack) {
  // Taken once, before the loop. If a case left raw settings behind, the final comparison would
  // catch it, even if a reopen had saved the raw settings as though they were the host's.
  const termios host = SlaveSettings();
  ASSERT_FALSE(DoorsMode(host));
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<LinuxSerialKit>&)> release;
  } cases[] = {
      {"reopened, then closed", [](std::unique_ptr<LinuxSerialKit>& kit) {
         OpenDirect(*kit);
         kit->ClosePort();
       }},
      {"closed without a reopen", [](std::unique_ptr<LinuxSerialKit>& kit) { kit->ClosePort(); }},
      {"destroyed in the gap", [](std::unique_ptr<LinuxSerialKit>& kit) { kit.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held by pointer so that the last case can destroy the kit while the port is closed for
    // reopening, which makes the destructor the last release.
    auto kit = std::make_unique<LinuxSerialKit>();
    OpenDirect(*kit);
    kit->ClosePortForReopen();
    EXPECT_TRUE(DoorsMode(SlaveSettings())) << "the caller never meets the host's settings in the gap";
    WriteAll(pty.master, "k");
    pollfd echo{pty.master, POLLIN, 0};
    // The key was written to the master, so a line with ECHO on would send it straight back there.
    // A result of 0 after 50 ms means nothing came.
    EXPECT_EQ(poll(&echo, 1, 50), 0) << "a key in the gap is not echoed";
    c.release(kit);
    EXPECT_TRUE(SameSettings(SlaveSettings(), host)) << "the host's own settings, not the door's, come back";
  }
}

TEST_F(DirectPortTest, AfterTheRefreshTheLineCarriesBytesAgain) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.ClosePortForReopen();
  OpenDirect(kit);
  EXPECT_TRUE(DoorsMode(SlaveSettings()));
  EXPECT_FALSE(kit.CarrierGone());
  WriteAll(pty.master, "a\r");
  EXPECT_EQ(ReadFromKit(kit, 2), "a\r");
  // SendText returns how many bytes it took. The tests of a held line below rely on that count,
  // where 0 means the text was refused.
  EXPECT_EQ(kit.SendText("back"), 4u);
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, 4), "back");
}

TEST_F(DirectPortTest, ACallersXoffHoldsSendTextOnlyAWhileAndXonLetsItGo) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  WriteAll(pty.master, "\x13");  // Ctrl-S
  // The kernel may act on the Ctrl-S after the write has returned. Without the pause the text
  // could leave before output stops, and nothing would be held.
  std::this_thread::sleep_for(50ms);
  // Gathered text goes out when the door is about to wait; held, it stays pending for the door
  // to offer again, and the flush hands back so that the guard can run.
  EXPECT_EQ(kit.SendText("he"), 2u);
  EXPECT_FALSE(kit.OutputPending()) << "gathered is not held";
  // Flush runs on its own thread so that one that does not return can be noticed. The Ctrl-Q in
  // the failure branch matters too: the destructor of a future from std::async waits for its task,
  // so a flush still stuck would hang the test there.
  auto send = std::async(std::launch::async, [&] { kit.Flush(); });
  if (send.wait_for(5s) != std::future_status::ready) {
    WriteAll(pty.master, "\x11");
    FAIL() << "a held send must hand back, so that the guard can run";
  }
  EXPECT_TRUE(kit.OutputPending());
  EXPECT_EQ(kit.SendText("ld"), 0u) << "a held line takes no more";
  EXPECT_FALSE(kit.CarrierGone());
  WriteAll(pty.master, "\x11");  // Ctrl-Q
  std::this_thread::sleep_for(50ms);
  // With output running again the same two bytes are accepted, and the "he" that was pending goes
  // out ahead of them. The far end must read "held": each piece once, in the order it was offered.
  EXPECT_EQ(kit.SendText("ld"), 2u);
  EXPECT_FALSE(kit.OutputPending());
  EXPECT_EQ(ReadFromFd(pty.master, 4), "held");
}

TEST_F(DirectPortTest, AHeldTextIsNeverSentLateAndAPurgeLeavesTheLineWorking) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  // Held by the caller's XOFF, the line takes nothing; what it did not take is the framework's to
  // keep or drop, never the kit's to send later.
  WriteAll(pty.master, "\x13");
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(kit.ByteWaiting()) << "XOFF is flow control, not a key";
  kit.SendText("never read");
  kit.Flush();
  EXPECT_TRUE(kit.OutputPending());
  // Gives up the held text for good. If any of it were still sent after the Ctrl-Q, the single
  // byte read at the end would be the "n" of "never read" and not "x".
  kit.PurgeOutput();
  EXPECT_FALSE(kit.OutputPending());
  WriteAll(pty.master, "\x11");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(kit.SendText("x"), 1u);
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, 1), "x");
}

TEST_F(DirectPortTest, HangingUpWhileHeldIsCarrierLoss) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.EnableCarrierLossEvent(true);
  WriteAll(pty.master, "\x13");
  std::this_thread::sleep_for(50ms);
  // The far end closes 100 ms later, so the hang-up can arrive while the flush is stuck on the
  // stopped line. The flush has to notice the loss instead of leaving the text pending.
  std::thread hang_up([&] {
    std::this_thread::sleep_for(100ms);
    pty.CloseMaster();
  });
  // Taking four bytes proves nothing about the line, since short text is only gathered here; the
  // line is first tried in the flush.
  EXPECT_EQ(kit.SendText("held"), 4u);
  kit.Flush();  // where the held text meets the hang-up
  EXPECT_FALSE(kit.OutputPending()) << "a line that is gone takes everything";
  hang_up.join();
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
}

TEST_F(DirectPortTest, DestructorReleasesThePort) {
  termios before = SlaveSettings();
  {
    // The inner scope ends the kit's life without a call to ClosePort, so the settings read
    // afterwards can only have been restored by the destructor.
    LinuxSerialKit kit;
    OpenDirect(kit);
    ASSERT_EQ(SlaveSettings().c_lflag & ECHO, 0u);
  }
  EXPECT_EQ(SlaveSettings().c_lflag, before.c_lflag);
}

TEST_F(DirectPortTest, FarEndHangingUpIsCarrierLossAndRaisesTheEventOnce) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.EnableCarrierLossEvent(true);
  ASSERT_FALSE(kit.CarrierGone());
  ASSERT_FALSE(kit.TakeCarrierLossEvent());
  WriteAll(pty.master, "last words");
  // Reading one byte first proves that data had arrived. The other nine are left unread on
  // purpose, so that the later ByteWaiting check shows a lost carrier hiding bytes that came
  // before the loss.
  ASSERT_EQ(ReadFromKit(kit, 1), "l");

  std::thread hang_up([&] {
    std::this_thread::sleep_for(50ms);
    pty.CloseMaster();
  });
  auto start = Steady::now();
  NoKeyboard keyboard;
  while (!kit.CarrierGone() && Steady::now() - start < 8s) kit.WaitForInput(keyboard, 10'000);
  hang_up.join();
  // One full wait would take 10 s, so staying under 8 s means that the hang-up ended it and not
  // the timeout.
  EXPECT_LT(Steady::now() - start, 8s) << "the wait ends when the line hangs up";

  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.ByteWaiting()) << "no bytes once carrier is gone, buffered or not";
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
  EXPECT_FALSE(kit.TakeCarrierLossEvent());
  kit.SendText("nobody hears this");
  kit.Flush();
  // Taking the event clears it, and asking again does not bring it back, but a new attempt to send
  // on the dead line raises it once more.
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
}

TEST_F(DirectPortTest, CarrierLossWithTheEventDisabledRaisesNothing) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  pty.CloseMaster();
  EXPECT_FALSE(kit.ByteWaiting());
  kit.SendText("x");
  kit.Flush();
  // The setting governs the event alone. The loss itself is still noticed and reported through
  // CarrierGone.
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.TakeCarrierLossEvent());
}

TEST(DirectPortNumbers, UartBaseAddressesAreComOneToFour) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  struct Case {
    std::int16_t number;
    // The four hexadecimal values must be translated to COM 1 to 4, while the plain 2 at the end
    // must still mean COM2.
    int com;
  } cases[] = {{0x3F8, 1}, {0x2F8, 2}, {0x3E8, 3}, {0x2E8, 4}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Held by pointer because each EnvScope restores its variable when destroyed; keeping the
    // objects themselves would let the vector copy them as it grows and destroy the originals
    // early.
    std::vector<std::unique_ptr<EnvScope>> env;
    for (int com = 1; com <= 4; ++com) {
      std::string name = "COM" + std::to_string(com);
      // Only the expected name leads to the pty. For 0x2F8 that is COM2, while COM1, COM3 and COM4
      // name a missing device, so a wrong translation shows up as no carrier.
      env.push_back(std::make_unique<EnvScope>(name.c_str(), com == c.com ? pty.slave : "/nonexistent/tty"));
    }
    LinuxSerialKit kit;
    std::int16_t irq = 0;
    Open(kit, c.number, irq, kDirect);
    EXPECT_FALSE(kit.CarrierGone());
    WriteAll(pty.master, "z");
    EXPECT_EQ(ReadFromKit(kit, 1), "z");
    kit.ClosePort();
  }
}

TEST(DirectPortNumbers, ADeviceThatWillNotOpenHasNoCarrier) {
  EnvScope com3("COM3", "/nonexistent/tty");
  LinuxSerialKit kit;
  OpenDirect(kit, 3);
  EXPECT_EQ(kit.PortProblem(), "COM3 (/nonexistent/tty): No such file or directory");
  kit.EnableCarrierLossEvent(true);
  // A direct port that fails to open counts as a lost caller, unlike a failed FOSSIL open, after
  // which CarrierGone stays false. Closing the port ends that state, as the last check shows.
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.ByteWaiting());
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
  kit.SendText("x");
  kit.Flush();
  kit.PurgeInput();
  kit.ClosePort();
  EXPECT_FALSE(kit.CarrierGone());
}

TEST_F(DirectPortTest, WaitForInputSleepsUntilAByteOrTheTimeout) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  NoKeyboard keyboard;
  auto start = Steady::now();
  kit.WaitForInput(keyboard, 60);
  // Nothing is sent during this wait, so it should run its full 60 ms; the bound allows 10 ms for
  // timer rounding.
  EXPECT_GE(Steady::now() - start, 50ms);
  EXPECT_FALSE(kit.ByteWaiting());

  std::thread caller([&] {
    std::this_thread::sleep_for(50ms);
    WriteAll(pty.master, "y");
  });
  start = Steady::now();
  kit.WaitForInput(keyboard, 10'000);
  caller.join();
  EXPECT_LT(Steady::now() - start, 8s);
  EXPECT_TRUE(kit.ByteWaiting());
  EXPECT_EQ(kit.ReadByte(), 'y');
}

TEST_F(DirectPortTest, WaitForInputWakesForTheSysopsKeyboard) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  PipeKeyboard keyboard(keys[0]);
  std::thread sysop([&] {
    std::this_thread::sleep_for(50ms);
    WriteAll(keys[1], "k");
  });
  auto start = Steady::now();
  kit.WaitForInput(keyboard, 10'000);
  sysop.join();
  EXPECT_LT(Steady::now() - start, 8s);
  // The sysop's key ends the wait but is not input from the caller, so the kit must not report it
  // as a waiting byte.
  EXPECT_FALSE(kit.ByteWaiting());
  close(keys[0]);
  close(keys[1]);
}

// --- a descriptor the host left open ---------------------------------------------------------

std::string Iac(std::initializer_list<int> bytes) {
  // Built byte by byte because the sequences contain zeros and values above 127: Iac({255, 251,
  // 0}) is three bytes long, where a C string would end at the zero.
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// A connection whose far end takes little at a time: small buffers on the host's side out and
// the client's side in.
bool SlowSocketPair(int& client, int& host) {
  int s[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) return false;
  client = s[0], host = s[1];
  // Linux doubles the requested size for its own bookkeeping, so the real limit is larger than
  // 4096, but still far below the text the tests push through.
  const int small = 4096;
  setsockopt(host, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  return true;
}

TEST(DescriptorLineTest, TelnetSocketGivesCleanDataAndTheHostKeepsItsDescriptor) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  const int client = s[0], host = s[1];
  const int host_flags = fcntl(host, F_GETFL);
  // The kit has to be created after the socket pair. It accepts only descriptors that were open
  // before it was made, as a later test shows, and would refuse `host` otherwise.
  auto kit = std::make_unique<LinuxSerialKit>();
  kit->UseConnection(host, true);
  OpenDirect(*kit);
  EXPECT_NE(fcntl(host, F_GETFD) & FD_CLOEXEC, 0) << "a shell the sysop starts must not hold the caller";
  // The host negotiated already: the door asks for nothing, so the first bytes the client gets
  // are the answers to what it asks itself.
  WriteAll(client, Iac({255, 253, 1, 255, 251, 0}));
  // Commands are not data, so no byte is waiting, yet they must be answered: the request 255 253 1
  // gets 255 251 1, and the offer 255 251 0 gets 255 253 0.
  EXPECT_FALSE(kit->ByteWaiting());
  EXPECT_EQ(ReadFromFd(client, 6), Iac({255, 251, 1, 255, 253, 0}));

  // An offer, a window size and a CR NUL split across two reads: the door sees "a", Enter, "b".
  WriteAll(client, Iac({255, 251, 31}) + "a" + Iac({255, 250, 31, 0, 66, 0, 25, 255, 240}) + "\r");
  EXPECT_EQ(ReadFromKit(*kit, 2), "a\r");
  // The explicit length keeps the leading zero, at which a plain literal would end. That zero
  // belongs to the CR already delivered as Enter, so it has to be dropped, although it arrives in
  // a later read.
  WriteAll(client, std::string("\0b", 2));
  EXPECT_EQ(ReadFromKit(*kit, 1), "b");
  // The offer 255 251 31 is declined with 254, and the window size that the client sends anyway is
  // skipped without reaching the door.
  EXPECT_EQ(ReadFromFd(client, 3), Iac({255, 254, 31}));
  kit->SendText("\xdb\xff\r\n");
  kit->Flush();
  // Four bytes become five: 0xFF is doubled, because a single one starts a telnet command, while
  // 0xDB and the CR LF pair go out as they are.
  EXPECT_EQ(ReadFromFd(client, 5), "\xdb\xff\xff\r\n");

  // The idle refresh closes and reopens: the flags go back between, the requests are not repeated.
  kit->ClosePort();
  EXPECT_EQ(fcntl(host, F_GETFL), host_flags);
  OpenDirect(*kit);
  kit->SendText("!");
  kit->Flush();
  EXPECT_EQ(ReadFromFd(client, 1), "!");

  // Type-ahead after the door is done stays for the host, on a descriptor still open.
  kit->ClosePort();
  // Written after the port was closed but before the kit is destroyed, so neither the closed kit
  // nor its destructor may read from the socket.
  WriteAll(client, "left");
  kit.reset();
  EXPECT_EQ(fcntl(host, F_GETFL), host_flags);
  EXPECT_EQ(ReadFromFd(host, 4), "left");

  kit = std::make_unique<LinuxSerialKit>();
  kit->UseConnection(host, true);
  OpenDirect(*kit);
  kit->EnableCarrierLossEvent(true);
  close(client);
  EXPECT_FALSE(kit->ByteWaiting());
  EXPECT_TRUE(kit->CarrierGone());
  EXPECT_TRUE(kit->TakeCarrierLossEvent());
  kit.reset();
  // The kit borrows the connection, even one whose caller has gone, so the host's descriptor is
  // still valid and is closed here by the test.
  EXPECT_NE(fcntl(host, F_GETFD), -1);
  close(host);
}

TEST(DescriptorLineTest, TelnetTextAClientIsSlowToTakeGoesOutWholeAndInOrder) {
  int client = -1, host = -1;
  ASSERT_TRUE(SlowSocketPair(client, host));
  LinuxSerialKit kit;
  kit.UseConnection(host, true);
  OpenDirect(kit);
  std::string text, framed;
  for (int i = 0; i < 300000; ++i) {
    // A 0xFF falls on every 251st position, which makes 1196 of them in 300,000 bytes. The framed
    // text the client should read is therefore 301,196 bytes long.
    const char c = static_cast<char>(i % 251 == 0 ? 0xFF : 'a' + i % 26);
    text += c;
    framed += c;
    if (c == '\xff') framed += c;
  }
  // The client reads nothing yet: the text is taken whole, and what the line would not take waits.
  EXPECT_EQ(kit.SendText(text), text.size());
  EXPECT_TRUE(kit.OutputPending());
  auto got = std::async(std::launch::async, [&] { return ReadFromFd(client, framed.size()); });
  // An empty SendText adds nothing but pushes what is pending. The loop repeats it while the
  // reader drains the socket, and gives up after five seconds.
  for (auto give_up = Steady::now() + 5s; kit.OutputPending() && Steady::now() < give_up;) kit.SendText("");
  EXPECT_FALSE(kit.OutputPending());
  EXPECT_TRUE(got.get() == framed) << "every byte once, in order, 0xFF doubled";
  kit.ClosePort();
  close(client);
  close(host);
}

TEST(DescriptorLineTest, ReleaseWaitsUntilTheClientHasTakenTheLastText) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  const std::string text(1 << 20, 'x');
  std::string got;
  std::thread reader([&] {
    // The reader starts late and the text is 1 MiB, so unread data is likely to remain when the
    // port closes. That is what ClosePort has to wait for.
    std::this_thread::sleep_for(200ms);
    got = ReadFromFd(s[0], text.size());
  });
  {
    LinuxSerialKit kit;
    kit.UseConnection(s[1], false);
    OpenDirect(kit);
    kit.SendText(text);
    kit.Flush();
    kit.ClosePort();
    // Were the host's copy the last, its close now could reset nothing the caller has not got.
    int unsent = -1;
    // For this kind of socket the count covers data the other side has not yet read. Zero right
    // after ClosePort, before the reader thread is joined, shows that the release did the waiting.
    EXPECT_EQ(ioctl(s[1], SIOCOUTQ, &unsent), 0);
    EXPECT_EQ(unsent, 0);
  }
  reader.join();
  EXPECT_EQ(got.size(), text.size());
  close(s[0]);
  close(s[1]);
}

TEST_F(DirectPortTest, AnInheritedTtyGoesRawSpeaksNoTelnetAndStaysOpen) {
  const int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before = SlaveSettings();
  {
    LinuxSerialKit kit;
    kit.UseConnection(fd, true);  // a terminal has its telnet handled by its server
    OpenDirect(kit);
    EXPECT_EQ(SlaveSettings().c_lflag & (ECHO | ICANON), 0u);
    kit.SendText("\xff");
    kit.Flush();
    // One 0xFF must come out for the one sent; telnet framing would have doubled it. Likewise the
    // 0xFF typed below must arrive as a key and not be taken as the start of a command.
    EXPECT_EQ(ReadFromFd(pty.master, 1), "\xff");
    WriteAll(pty.master, "\xff\r");
    EXPECT_EQ(ReadFromKit(kit, 2), "\xff\r");
  }
  EXPECT_EQ(SlaveSettings().c_lflag, before.c_lflag);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  close(fd);
}

TEST(DescriptorLineTest, ADescriptorThatIsNoConnectionHasNoCarrierAndSaysWhy) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Gives a number that was valid a moment ago and is now closed. The pipe end in the last case is
  // older than the kit, so it is refused for its access mode and not for who opened it.
  int closed = dup(p[0]);
  close(closed);
  const std::pair<int, std::string> cases[] = {
      {closed, "handle " + std::to_string(closed) + " is not an open descriptor"},
      {-1, "handle -1 is not an open descriptor"},
      {p[1], "handle " + std::to_string(p[1]) + " is not open for reading and writing"},
  };
  for (const auto& [fd, problem] : cases) {
    SCOPED_TRACE(problem);
    LinuxSerialKit kit;
    kit.UseConnection(fd, true);
    OpenDirect(kit);
    EXPECT_EQ(kit.PortProblem(), problem);
    EXPECT_TRUE(kit.CarrierGone());
    kit.SendText("x");
    kit.Flush();
  }
  close(p[0]);
  close(p[1]);
}

TEST(DescriptorLineTest, OnlyADescriptorOpenBeforeTheKitWasMadeIsTheHosts) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  {
    LinuxSerialKit kit;
    // Opened by the door after start-up, as the sysop's console is: never the caller's line.
    const int own = open("/dev/null", O_RDWR);
    kit.UseConnection(own, false);
    OpenDirect(kit);
    EXPECT_EQ(kit.PortProblem(), "handle " + std::to_string(own) + " is the door's own, not one the host handed over");
    EXPECT_TRUE(kit.CarrierGone());
    close(own);
    // The same kit now gets a descriptor older than itself and accepts it, so the earlier refusal
    // and its message do not outlast the next open.
    kit.UseConnection(s[1], false);
    OpenDirect(kit);
    EXPECT_EQ(kit.PortProblem(), "");
    kit.SendText("x");
    kit.Flush();
    EXPECT_EQ(ReadFromFd(s[0], 1), "x");
  }
  close(s[0]);
  close(s[1]);
}

// A client that floods requests and reads nothing: the answers stay within a small bound, the
// kit stops reading, and the client counts as gone a while later, without the wait spinning.
TEST(DescriptorLineTest, AClientThatTakesNoAnswersIsGivenUpOn) {
  int client = -1, host = -1;
  ASSERT_TRUE(SlowSocketPair(client, host));
  // The write loop below must stop once the socket is full; a blocking write would hang there, as
  // the kit eventually stops reading.
  fcntl(client, F_SETFL, O_NONBLOCK);
  LinuxSerialKit kit;
  kit.UseConnection(host, true);
  OpenDirect(kit);
  kit.EnableCarrierLossEvent(true);
  std::string pairs;
  // Each six-byte unit withdraws option 1 and then asks for it again, so the state keeps changing
  // and answers keep falling due. A request merely repeated would need no new answer.
  for (int i = 0; i < 1000; ++i) pairs += Iac({255, 254, 1, 255, 253, 1});
  NoKeyboard keyboard;
  std::size_t flooded = 0;
  // clock() counts processor time and not elapsed time, so a kit that sleeps through its waits
  // adds next to nothing, while one that spins would soon pass the two seconds allowed.
  const std::clock_t cpu = std::clock();
  const auto start = Steady::now();
  while (!kit.CarrierGone() && Steady::now() - start < 20s) {
    for (ssize_t n; (n = write(client, pairs.data(), pairs.size())) > 0;) flooded += static_cast<std::size_t>(n);
    // Called for its effect, with the result ignored: looking for a byte makes the kit read the
    // line and deal with the commands it finds.
    kit.ByteWaiting();
    kit.WaitForInput(keyboard, 50);
  }
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.ByteWaiting());
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
  EXPECT_LT(flooded, 1'000'000u) << "the kit stopped reading once its answers were held";
  EXPECT_LT(static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC, 2.0) << "the wait slept";
  close(client);
  close(host);
}

TEST_F(DirectPortTest, ASysopTerminalThatHungUpDoesNotEndTheWait) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  close(keys[1]);  // every poll now reports a hang-up on the keyboard
  PipeKeyboard keyboard(keys[0]);
  auto start = Steady::now();
  kit.WaitForInput(keyboard, 300);
  EXPECT_GE(Steady::now() - start, 250ms) << "the wait sleeps instead of waking at once, over and over";
  WriteAll(pty.master, "y");
  start = Steady::now();
  // With the keyboard still hung up, the wait has to keep watching the caller's line and end as
  // soon as the byte arrives.
  kit.WaitForInput(keyboard, 10'000);
  EXPECT_LT(Steady::now() - start, 8s) << "the caller still wakes it";
  EXPECT_EQ(kit.ReadByte(), 'y');
  close(keys[0]);
}

// --- FOSSIL: standard input and output -----------------------------------------------------

TEST(StdioLineTest, SocketCarriesBytesAndSurvivesReleaseAndReopen) {
  ExpectChildPasses([] {
    int s[2];
    CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
    InstallStdio(s[0], s[0]);
    // Leaves descriptors 0 and 1 as the only references to this end, as in a program started with
    // its standard streams on a socket.
    close(s[0]);
    int peer = s[1];
    LinuxSerialKit kit;
    CHILD_CHECK(OpenFossil(kit) == 6484);
    CHILD_CHECK(!kit.CarrierGone());
    CHILD_CHECK(write(peer, "hi\r", 3) == 3);
    CHILD_CHECK(ReadFromKit(kit, 3) == "hi\r");
    kit.SendText("ok\r\n");
    kit.Flush();
    CHILD_CHECK(ReadFromFd(peer, 4) == "ok\r\n");

    kit.ClosePort();
    CHILD_CHECK(fcntl(STDIN_FILENO, F_GETFD) != -1 && fcntl(STDOUT_FILENO, F_GETFD) != -1);
    // O_NONBLOCK belongs to the open file itself and not to one descriptor, so a flag left set
    // would also affect a host that shares the socket.
    CHILD_CHECK((fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) == 0);
    CHILD_CHECK(write(STDOUT_FILENO, "!", 1) == 1);
    CHILD_CHECK(ReadFromFd(peer, 1) == "!");

    CHILD_CHECK(OpenFossil(kit) == 6484);
    CHILD_CHECK(write(peer, "x", 1) == 1);
    CHILD_CHECK(ReadFromKit(kit, 1) == "x");
    return 0;
  });
}

// /TELNET: the door speaks first on a socket it is given; on a pty (a host relaying a client
// whose server spoke already) it answers, strips and escapes but asks for nothing.
TEST(StdioLineTest, TelnetOffersOnlyOnASocket) {
  ExpectChildPasses([] {
    int s[2];
    CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
    InstallStdio(s[0], s[0]);
    close(s[0]);
    LinuxSerialKit kit;
    // No descriptor is named, so the FOSSIL open takes standard input and output, but telnet
    // handling is still asked for.
    kit.UseConnection(std::nullopt, true);
    CHILD_CHECK(OpenFossil(kit) == kFossilReady);
    // Five commands of three bytes each: offers (251) of options 1, 3 and 0, then requests (253)
    // for 3 and 0.
    CHILD_CHECK(ReadFromFd(s[1], 15) == Iac({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 3, 255, 253, 0}));
    return 0;
  });
  ExpectChildPasses([] {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    CHILD_CHECK(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    CHILD_CHECK(slave >= 0);
    InstallStdio(slave, slave);
    close(slave);
    LinuxSerialKit kit;
    kit.UseConnection(std::nullopt, true);
    CHILD_CHECK(OpenFossil(kit) == kFossilReady);
    // A window size and an are-you-there around a key, and a request: the key comes through, the
    // request is answered, and that answer is the first thing the door sends.
    WriteAll(master, Iac({255, 250, 31, 0, 100, 0, 30, 255, 240, 'y', 255, 246, 255, 253, 3}));
    CHILD_CHECK(ReadFromKit(kit, 1) == "y");
    CHILD_CHECK(!kit.ByteWaiting());
    // The request 255 253 3 is answered with 255 251 3. As these are the first bytes read from the
    // master, an offer the door made unasked would turn up here instead.
    CHILD_CHECK(ReadFromFd(master, 3) == Iac({255, 251, 3}));
    kit.SendText("\xff\r");
    kit.Flush();
    // Two bytes become four: 0xFF is doubled, and a CR with no LF after it is followed by a zero.
    // The length is given because the expected text ends in that zero.
    CHILD_CHECK(ReadFromFd(master, 4) == std::string("\xff\xff\r\0", 4));
    return 0;
  });
}

TEST(StdioLineTest, SendTextWaitsForASlowReader) {
  ExpectChildPasses([] {
    int s[2];
    CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
    InstallStdio(s[0], s[0]);
    close(s[0]);
    std::string text;
    // The pattern repeats every 251 bytes, so text that is lost, repeated or out of place shows up
    // unless it shifts by a multiple of that. The largest product, about 7.3 million, fits in an
    // int.
    for (int i = 0; i < (1 << 20); ++i) text += static_cast<char>(i * 7 % 251);
    std::string got;
    std::thread reader([&] {
      std::this_thread::sleep_for(100ms);  // the kernel's buffer fills first
      got = ReadFromFd(s[1], text.size());
    });
    LinuxSerialKit kit;
    CHILD_CHECK(OpenFossil(kit) == 6484);
    kit.SendText(text);
    kit.Flush();
    reader.join();
    CHILD_CHECK(got == text);
    CHILD_CHECK(!kit.CarrierGone());
    return 0;
  });
}

TEST(StdioLineTest, EndOfFileIsCarrierLossAndRaisesTheEvent) {
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe pair");
    ExpectChildPasses([socket] {
      int peer_writes = -1;
      if (socket) {
        int s[2];
        CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
        InstallStdio(s[0], s[0]);
        peer_writes = s[1];
      } else {
        // Two one-way pipes stand in for the line. Closing in[1] ends the input while the reading
        // end of the output stays open, so the loss has to be found from end of file on standard
        // input.
        int in[2], out[2];
        CHILD_CHECK(pipe(in) == 0 && pipe(out) == 0);
        InstallStdio(in[0], out[1]);
        peer_writes = in[1];
      }
      LinuxSerialKit kit;
      CHILD_CHECK(OpenFossil(kit) == 6484);
      kit.EnableCarrierLossEvent(true);
      CHILD_CHECK(write(peer_writes, "bye", 3) == 3);
      // Leaves "ye" unread, so the later ByteWaiting check also covers bytes that came before the
      // end of file.
      CHILD_CHECK(ReadFromKit(kit, 1) == "b");
      close(peer_writes);
      NoKeyboard keyboard;
      kit.WaitForInput(keyboard, 10'000);
      CHILD_CHECK(kit.CarrierGone());
      CHILD_CHECK(!kit.ByteWaiting());
      CHILD_CHECK(kit.TakeCarrierLossEvent());
      CHILD_CHECK(!kit.TakeCarrierLossEvent());
      return 0;
    });
  }
}

TEST(StdioLineTest, WritingToAPeerThatLeftIsCarrierLossNotDeath) {
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe pair");
    ExpectChildPasses([socket] {
      int keep_open = -1;
      if (socket) {
        int s[2];
        CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
        InstallStdio(s[0], s[0]);
        close(s[1]);
      } else {
        int in[2], out[2];
        CHILD_CHECK(pipe(in) == 0 && pipe(out) == 0);
        InstallStdio(in[0], out[1]);
        close(out[0]);
        keep_open = in[1];  // the input side stays up, so only the write can tell
      }
      // The default action of SIGPIPE is to end the process. If the kit let it through,
      // ExpectChildPasses would report a child ended by a signal.
      LinuxSerialKit kit;  // no signal handlers installed: the kit must cope alone
      CHILD_CHECK(OpenFossil(kit) == 6484);
      kit.EnableCarrierLossEvent(true);
      kit.SendText(std::string(200'000, 'x'));
      kit.Flush();
      CHILD_CHECK(kit.CarrierGone());
      CHILD_CHECK(kit.TakeCarrierLossEvent());
      if (keep_open >= 0) close(keep_open);
      return 0;
    });
  }
}

TEST(StdioLineTest, FossilAnswersZeroWithoutUsableDescriptors) {
  struct Case {
    const char* name;
    std::function<void()> break_stdio;
  } cases[] = {
      {"no standard input", [] { close(STDIN_FILENO); }},
      {"no standard output", [] { close(STDOUT_FILENO); }},
      {"standard output read-only", [] { dup2(open("/dev/null", O_RDONLY), STDOUT_FILENO); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectChildPasses([&c] {
      int s[2];
      CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
      InstallStdio(s[0], s[0]);
      // Runs after both descriptors were set to a working socket, so each case fails for its one
      // named reason.
      c.break_stdio();
      LinuxSerialKit kit;
      CHILD_CHECK(OpenFossil(kit) == 0);
      // A refused FOSSIL open leaves the kit as if no port were open, which is not a lost caller:
      // sending is ignored and no byte is waiting.
      CHILD_CHECK(!kit.CarrierGone());
      kit.SendText("x");
      kit.Flush();
      CHILD_CHECK(!kit.ByteWaiting());
      return 0;
    });
  }
}

TEST(StdioLineTest, TerminalOnStdinGoesRawAndComesBackOnRelease) {
  ExpectChildPasses([] {
    Pty pty;
    CHILD_CHECK(!pty.slave.empty());
    // As a host starts a door: the pty is the session's controlling terminal, so a Ctrl-C left
    // to the line discipline would be a SIGINT.
    CHILD_CHECK(setsid() > 0);
    // Opened without O_NOCTTY, because a session leader with no controlling terminal acquires one
    // by opening it. This has to follow setsid; the tcgetsid check below confirms it.
    int slave = open(pty.slave.c_str(), O_RDWR);
    CHILD_CHECK(slave >= 0);
    InstallStdio(slave, slave);
    CHILD_CHECK(tcgetsid(STDIN_FILENO) == getpid());
    termios before{};
    CHILD_CHECK(tcgetattr(STDIN_FILENO, &before) == 0);

    LinuxSerialKit kit;
    CHILD_CHECK(OpenFossil(kit) == 6484);
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    CHILD_CHECK((raw.c_lflag & (ECHO | ICANON | ISIG)) == 0);
    CHILD_CHECK((raw.c_iflag & (ICRNL | INLCR | IGNCR)) == 0);
    CHILD_CHECK((raw.c_oflag & OPOST) == 0);
    CHILD_CHECK(write(pty.master, "a\r\x03", 3) == 3);
    CHILD_CHECK(ReadFromKit(kit, 3) == "a\r\x03");
    kit.SendText("\n");
    kit.Flush();
    CHILD_CHECK(ReadFromFd(pty.master, 1) == "\n");
    pollfd echo{pty.master, POLLIN, 0};
    // The string after && is always true and does not affect the result; the macro prints the
    // whole condition, so it shows up in the failure message.
    CHILD_CHECK(poll(&echo, 1, 50) == 0 && "no echo of the caller's keys");

    kit.ClosePort();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    CHILD_CHECK(after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag);
    CHILD_CHECK(after.c_oflag == before.c_oflag && after.c_cflag == before.c_cflag);
    CHILD_CHECK(fcntl(STDIN_FILENO, F_GETFD) != -1 && fcntl(STDOUT_FILENO, F_GETFD) != -1);

    CHILD_CHECK(OpenFossil(kit) == 6484);
    CHILD_CHECK(write(pty.master, "z", 1) == 1);
    CHILD_CHECK(ReadFromKit(kit, 1) == "z");
    kit.ClosePort();
    signal(SIGHUP, SIG_IGN);  // the master closes when the child ends
    return 0;
  });
}

TEST(StdioLineTest, TheRefreshKeepsATerminalOnStdinRawSoCtrlCStaysAKey) {
  ExpectChildPasses([] {
    Pty pty;
    CHILD_CHECK(!pty.slave.empty());
    CHILD_CHECK(setsid() > 0);  // the pty is our controlling terminal, as under a host
    int slave = open(pty.slave.c_str(), O_RDWR);
    CHILD_CHECK(slave >= 0);
    InstallStdio(slave, slave);
    termios host{};
    CHILD_CHECK(tcgetattr(STDIN_FILENO, &host) == 0);

    LinuxSerialKit kit;
    CHILD_CHECK(OpenFossil(kit) == 6484);
    kit.ClosePortForReopen();
    termios gap{};
    tcgetattr(STDIN_FILENO, &gap);
    CHILD_CHECK(DoorsMode(gap));
    // Left to a cooked line this would be a SIGINT, and the child would die of it.
    CHILD_CHECK(write(pty.master, "\x03\r", 2) == 2);
    std::this_thread::sleep_for(50ms);
    CHILD_CHECK(OpenFossil(kit) == 6484);
    // Both keys were typed while the port was closed for reopening. They have to arrive after the
    // reopen, so neither the close nor the open may discard input.
    CHILD_CHECK(ReadFromKit(kit, 2) == "\x03\r");
    pollfd echo{pty.master, POLLIN, 0};
    CHILD_CHECK(poll(&echo, 1, 50) == 0 && "no echo of the keys typed in the gap");

    kit.ClosePort();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    CHILD_CHECK(SameSettings(after, host));
    signal(SIGHUP, SIG_IGN);  // the master closes when the child ends
    return 0;
  });
}

// --- signals -------------------------------------------------------------------------------

TEST(LineSignalsTest, HangUpAndTerminationAreCarrierLossAndWakeTheWait) {
  for (int number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    ExpectChildPasses([number] {
      InstallLineSignalHandlers();
      int s[2];
      CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
      InstallStdio(s[0], s[0]);
      LinuxSerialKit kit;
      // The line must be open before the signal comes. With no line ever opened the same SIGTERM
      // ends the process, as the last signal test shows.
      CHILD_CHECK(OpenFossil(kit) == 6484);
      kit.EnableCarrierLossEvent(true);
      pid_t me = getpid();
      // A second process sends the signal after 50 ms, so that it normally arrives during the
      // wait, and leaves through _exit without running the rest of this body.
      pid_t host = fork();
      if (host == 0) {
        usleep(50'000);
        kill(me, number);
        _exit(0);
      }
      auto start = Steady::now();
      NoKeyboard keyboard;
      kit.WaitForInput(keyboard, 10'000);
      CHILD_CHECK(Steady::now() - start < 8s);
      waitpid(host, nullptr, 0);

      CHILD_CHECK(kit.TakeCarrierLossEvent() && "the signal raises the event by itself");
      CHILD_CHECK(!kit.TakeCarrierLossEvent());
      CHILD_CHECK(kit.CarrierGone());
      CHILD_CHECK(!kit.ByteWaiting());
      // The idle refresh closes and reopens the port; the caller is still gone after it.
      kit.ClosePort();
      CHILD_CHECK(OpenFossil(kit) == 6484);
      // The socket's other end is still open, so nothing on the line itself says that the caller
      // left; the kit has to remember the signal across the reopen.
      CHILD_CHECK(kit.CarrierGone());
      return 0;
    });
  }
}

TEST(LineSignalsTest, BrokenPipeIsIgnored) {
  ExpectChildPasses([] {
    InstallLineSignalHandlers();
    // By default this signal would end the child, so reaching the return is the proof that it is
    // ignored.
    raise(SIGPIPE);
    return 0;
  });
}

TEST(LineSignalsTest, WithNoLineEverOpenedATerminationSignalStillEndsTheProcess) {
  // Uses RunInChild directly, since here the child is meant to die by a signal, which
  // ExpectChildPasses treats as a failure. The `return 0` is reached only if the signal was
  // swallowed.
  int status = RunInChild([] {
    InstallLineSignalHandlers();
    raise(SIGTERM);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

bool Readable(int fd) {
  // The zero timeout makes this a look and not a wait. A hang-up also makes poll return 1, so the
  // answer means "a read would not block".
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// What the door writes between two waits leaves in one write, once the kit is about to wait; a
// look for an abort key between a screen's pieces sends nothing, and a run past the gathering
// limit goes out without waiting.
TEST(DescriptorLineTest, TextIsGatheredUntilTheKitWaits) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "raw");
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    {
      LinuxSerialKit kit;
      kit.UseConnection(s[1], telnet);
      OpenDirect(kit);
      NoKeyboard keyboard;
      const std::vector<std::pair<const char*, std::function<void()>>> flushes = {
          {"a wait", [&] { kit.WaitForInput(keyboard, 1); }},
          {"a flush", [&] { kit.Flush(); }},
          {"an empty send", [&] { kit.SendText(""); }},
      };
      for (const auto& [what, flush] : flushes) {
        SCOPED_TRACE(what);
        // The four pieces add up to 4 + 7 + 1 + 6 = 18 bytes. SendText counts what the door handed
        // over, so the 0xFF counts as one even on a telnet line, where 19 bytes leave.
        for (const char* piece : {"\x1b[2J", "answer ", "\xff", "screen"}) EXPECT_EQ(kit.SendText(piece), std::strlen(piece));
        EXPECT_FALSE(kit.ByteWaiting());
        EXPECT_FALSE(kit.CarrierGone());
        EXPECT_FALSE(Readable(s[0])) << "nothing leaves before the door waits";
        EXPECT_FALSE(kit.OutputPending());
        flush();
        pollfd sent{s[0], POLLIN, 0};
        ASSERT_EQ(poll(&sent, 1, 5000), 1) << "gathered text left no later than " << what;
        char got[64];
        // A single read on purpose: ReadFromFd would join text that arrived in pieces and hide
        // that it had not left in one go.
        const ssize_t n = read(s[0], got, sizeof got);
        EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0),
                  telnet ? "\x1b[2Janswer \xff\xffscreen" : "\x1b[2Janswer \xffscreen")
            << "in one write";
      }
      const std::string big(40'000, 'x');
      EXPECT_EQ(kit.SendText(big), big.size());
      EXPECT_TRUE(Readable(s[0])) << "a long run is not held back for the wait";
      EXPECT_EQ(kit.SendText("tail"), 4u);
      // The reader has to be running before ClosePort, because the release waits until the client
      // has taken the text; read in sequence, the unread rest could hold up the close.
      auto rest = std::async(std::launch::async, [&] { return ReadFromFd(s[0], big.size() + 4); });
      kit.ClosePort();
      EXPECT_TRUE(rest.get() == big + "tail") << "the release sends the last of it";
    }
    close(s[0]);
    close(s[1]);
  }
}

}  // namespace
}  // namespace tessera::platform
