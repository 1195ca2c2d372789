// The Linux serial kit's direct port over a pseudo-terminal.
#include "unit/serial_kit_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace serial_kit_fixture;

TEST_F(DirectPortTest, BytesTravelBothWaysWithoutTranslation) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  EXPECT_FALSE(kit.CarrierGone());
  // Bytes a cooked terminal would alter or act on: CR could arrive as LF, and 0x03 could raise an
  // interrupt instead of being read.
  WriteAll(pty.master, "A\r\nB\x03\x1b");
  EXPECT_EQ(ReadFromKit(kit, 6), "A\r\nB\x03\x1b");
}

TEST_F(DirectPortTest, PurgeInputDropsWhatWasReceived) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  NoKeyboard keyboard;
  WriteAll(pty.master, "stale");
  // The bytes need a moment to cross the pty, so this waits up to 20 times 100 ms. Purging before
  // they arrive would prove nothing.
  for (int i = 0; i < 20 && !kit.ByteWaiting(); ++i) kit.WaitForInput(keyboard, 100);
  ASSERT_TRUE(kit.ByteWaiting());
  kit.PurgeInput();
  EXPECT_FALSE(kit.ByteWaiting());
  // With nothing received ReadByte returns 0 at once, the same value as a NUL byte, so callers ask
  // ByteWaiting first.
  EXPECT_EQ(kit.ReadByte(), 0);
  WriteAll(pty.master, "k");
  EXPECT_EQ(ReadFromKit(kit, 1), "k");
}

TEST_F(DirectPortTest, SendTextGoesOutRawAndInOrder) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  std::string text = "line\none\r\n";
  // Makes 2010 bytes with a bare LF near the start, which output processing would turn into CR LF.
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  kit.SendText(text);
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, text.size()), text);
}

TEST_F(DirectPortTest, RawWhileOpenRestoredOnCloseAndOpensAgain) {
  termios before = SlaveSettings();
  // If the pty were raw from the start, the checks below would pass without the kit doing
  // anything.
  ASSERT_NE(before.c_lflag & ECHO, 0u) << "a fresh pty starts cooked";
  LinuxSerialKit kit;
  OpenDirect(kit);
  termios raw = SlaveSettings();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // Flow control is the exception to raw mode: XON/XOFF stays on in both directions, so Ctrl-S and
  // Ctrl-Q act on the line and are not read as keys.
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
  // HUPCL is masked out of the expected value because the kit leaves it off on purpose, even if it
  // was set before.
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL)) << "all but the hang-up on close";
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  kit.ClosePort();  // a second close does nothing

  OpenDirect(kit);
  WriteAll(pty.master, "again");
  EXPECT_EQ(ReadFromKit(kit, 5), "again");
  kit.SendText("back");
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, 4), "back");
}

TEST_F(DirectPortTest, ClosingNeverHangsUpEvenWhenTheHostSetHupcl) {
  termios host = SlaveSettings();
  host.c_cflag |= HUPCL;
  // Set through a separate descriptor before the kit opens the line, so HUPCL belongs to the
  // settings the kit finds and saves.
  ASSERT_EQ(tcsetattr(observer, TCSANOW, &host), 0);
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.ClosePort();
  EXPECT_EQ(SlaveSettings().c_cflag & HUPCL, 0u) << "restoring HUPCL would drop DTR and hang up the caller";
}


// A refresh is ClosePortForReopen followed by a new open. The host's settings are saved at the
// first open and must survive that gap, since saving again at the reopen would record the door's
// own mode as the host's.
TEST_F(DirectPortTest, TheRefreshKeepsTheDoorsModeAndOnlyTheLastReleaseGivesTheHostsBack) {
  const termios host = SlaveSettings();
  ASSERT_FALSE(DoorsMode(host));
  struct Case {
    const char* name;
    // Takes the owning pointer by reference so that one of the cases can destroy the kit itself.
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
    auto kit = std::make_unique<LinuxSerialKit>();
    OpenDirect(*kit);
    kit->ClosePortForReopen();
    EXPECT_TRUE(DoorsMode(SlaveSettings())) << "the caller never meets the host's settings in the gap";
    WriteAll(pty.master, "k");
    pollfd echo{pty.master, POLLIN, 0};
    // A result of 0 means nothing came back within 50 ms; with the host's echo on, the "k" would
    // have returned to the master side.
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
  EXPECT_EQ(kit.SendText("back"), 4u);
  kit.Flush();
  EXPECT_EQ(ReadFromFd(pty.master, 4), "back");
}

// Follows one text through a held line: SendText gathers it, Flush tries to send and gives up
// after a while, OutputPending reports the rest, and a later SendText carries on once XON has
// arrived.
TEST_F(DirectPortTest, ACallersXoffHoldsSendTextOnlyAWhileAndXonLetsItGo) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  ASSERT_TRUE(TypeFlowKey(pty.master, '\x13'));  // Ctrl-S
  // Gathered text goes out when the door is about to wait; held, it stays pending for the door
  // to offer again, and the flush hands back so that the guard can run.
  EXPECT_EQ(kit.SendText("he"), 2u);
  EXPECT_FALSE(kit.OutputPending()) << "gathered is not held";
  // Runs on another thread so that a flush that never returns fails the test after five seconds
  // instead of hanging it.
  auto send = std::async(std::launch::async, [&] { kit.Flush(); });
  if (send.wait_for(5s) != std::future_status::ready) {
    // XON must go out before FAIL leaves the function: the destructor of a future from std::async
    // waits for its task, which would still be stuck in Flush.
    WriteAll(pty.master, "\x11");
    FAIL() << "a held send must hand back, so that the guard can run";
  }
  EXPECT_TRUE(kit.OutputPending());
  EXPECT_EQ(kit.SendText("ld"), 0u) << "a held line takes no more";
  EXPECT_FALSE(kit.CarrierGone());
  ASSERT_TRUE(TypeFlowKey(pty.master, '\x11'));  // Ctrl-Q
  // This call first gets rid of the held "he" and then accepts both new bytes, so nothing is
  // pending afterwards.
  EXPECT_EQ(kit.SendText("ld"), 2u);
  EXPECT_FALSE(kit.OutputPending());
  // The "ld" refused earlier must not show up as well; a count of 0 means the caller still owns
  // the text and has to offer it again.
  EXPECT_EQ(ReadFromFd(pty.master, 4), "held");
}

TEST_F(DirectPortTest, AHeldTextIsNeverSentLateAndAPurgeLeavesTheLineWorking) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  // Held by the caller's XOFF, the line takes nothing; what it did not take is the framework's to
  // keep or drop, never the kit's to send later.
  ASSERT_TRUE(TypeFlowKey(pty.master, '\x13'));
  EXPECT_FALSE(kit.ByteWaiting()) << "XOFF is flow control, not a key";
  kit.SendText("never read");
  kit.Flush();
  EXPECT_TRUE(kit.OutputPending());
  // Drops the held text for good. Without this, XON would release it ahead of whatever is sent
  // next.
  kit.PurgeOutput();
  EXPECT_FALSE(kit.OutputPending());
  ASSERT_TRUE(TypeFlowKey(pty.master, '\x11'));
  EXPECT_EQ(kit.SendText("x"), 1u);
  kit.Flush();
  // The first byte to arrive is the new one, which shows that no part of "never read" went out.
  EXPECT_EQ(ReadFromFd(pty.master, 1), "x");
}

TEST_F(DirectPortTest, HangingUpWhileHeldIsCarrierLoss) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  kit.EnableCarrierLossEvent(true);
  ASSERT_TRUE(TypeFlowKey(pty.master, '\x13'));
  // The kernel's thread id, by which the helper thread can tell when this one has gone to sleep.
  const pid_t sender = gettid();
  std::thread hang_up([&] {
    WaitUntil([&] { return ThreadIsBlocked(sender); }, 5s);  // the send is held
    pty.CloseMaster();
  });
  // All four bytes are accepted although the line is held, because SendText only gathers them; the
  // hold is first felt in Flush.
  EXPECT_EQ(kit.SendText("held"), 4u);
  kit.Flush();  // where the held text meets the hang-up
  EXPECT_FALSE(kit.OutputPending()) << "a line that is gone takes everything";
  // Joined before the carrier checks, so the master side is certain to be closed by then.
  hang_up.join();
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
}

TEST_F(DirectPortTest, DestructorReleasesThePort) {
  termios before = SlaveSettings();
  {
    // The inner scope ends without ClosePort, leaving the destructor to restore the settings.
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
  // Reads a single byte, so the rest of "last words" may still be buffered when the line hangs up.
  ASSERT_EQ(ReadFromKit(kit, 1), "l");

  const pid_t waiter = gettid();
  std::thread hang_up([&] {
    WaitUntil([&] { return ThreadIsBlocked(waiter); }, 5s);  // the kit is waiting
    pty.CloseMaster();
  });
  auto start = Steady::now();
  NoKeyboard keyboard;
  while (!kit.CarrierGone() && Steady::now() - start < 8s) kit.WaitForInput(keyboard, 10'000);
  hang_up.join();
  EXPECT_LT(Steady::now() - start, 8s) << "the wait ends when the line hangs up";

  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.ByteWaiting()) << "no bytes once carrier is gone, buffered or not";
  // Taking the event clears it, so the next call returns false.
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
  EXPECT_FALSE(kit.TakeCarrierLossEvent());
  kit.SendText("nobody hears this");
  kit.Flush();
  // Another send on the dead line raises the event again, so code that missed the first one still
  // gets to know.
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
}

TEST_F(DirectPortTest, CarrierLossWithTheEventDisabledRaisesNothing) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  pty.CloseMaster();
  // The loss must be noticed here and in the send below without leaving an event behind; only
  // CarrierGone reports it.
  EXPECT_FALSE(kit.ByteWaiting());
  kit.SendText("x");
  kit.Flush();
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.TakeCarrierLossEvent());
}

TEST(DirectPortNumbers, UartBaseAddressesAreComOneToFour) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  // Each row pairs a port number with the COM device it must open; the last shows that a small
  // number such as 2 is taken as the COM number itself.
  struct Case {
    std::int16_t number;
    int com;
  } cases[] = {{0x3F8, 1}, {0x2F8, 2}, {0x3E8, 3}, {0x2E8, 4}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::vector<std::unique_ptr<EnvScope>> env;
    for (int com = 1; com <= 4; ++com) {
      std::string name = "COM" + std::to_string(com);
      // Only the expected COM name leads to the pty. The other three lead nowhere, so choosing the
      // wrong one shows up as a lost carrier.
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
  EXPECT_TRUE(kit.CarrierGone());
  EXPECT_FALSE(kit.ByteWaiting());
  EXPECT_TRUE(kit.TakeCarrierLossEvent());
  // Sending, purging and closing must all be harmless on a port that never opened.
  kit.SendText("x");
  kit.Flush();
  kit.PurgeInput();
  kit.ClosePort();
  // Closing forgets the failed open: a kit with no port in use does not report a lost carrier.
  EXPECT_FALSE(kit.CarrierGone());
}

TEST_F(DirectPortTest, WaitForInputSleepsUntilAByteOrTheTimeout) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  NoKeyboard keyboard;
  auto start = Steady::now();
  kit.WaitForInput(keyboard, 60);
  // Asks for slightly less than the 60 ms timeout, to allow for timer rounding.
  EXPECT_GE(Steady::now() - start, 50ms);
  EXPECT_FALSE(kit.ByteWaiting());

  const pid_t waiter = gettid();
  std::thread caller([&] {
    WaitUntil([&] { return ThreadIsBlocked(waiter); }, 5s);  // the kit is waiting
    WriteAll(pty.master, "y");
  });
  start = Steady::now();
  kit.WaitForInput(keyboard, 10'000);
  caller.join();
  // The wait could last ten seconds, so ending in under eight proves that the byte woke it and not
  // the timeout.
  EXPECT_LT(Steady::now() - start, 8s);
  EXPECT_TRUE(kit.ByteWaiting());
  EXPECT_EQ(kit.ReadByte(), 'y');
}

TEST_F(DirectPortTest, WaitForInputWakesForTheSysopsKeyboard) {
  LinuxSerialKit kit;
  OpenDirect(kit);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  // The read end of a pipe stands in for the sysop's keyboard, so the kit has two descriptors to
  // watch in one wait.
  PipeKeyboard keyboard(keys[0]);
  const pid_t waiter = gettid();
  std::thread sysop([&] {
    WaitUntil([&] { return ThreadIsBlocked(waiter); }, 5s);  // the kit is waiting
    WriteAll(keys[1], "k");
  });
  auto start = Steady::now();
  kit.WaitForInput(keyboard, 10'000);
  sysop.join();
  EXPECT_LT(Steady::now() - start, 8s);
  // The sysop's key ends the wait but is not counted as a byte from the caller.
  EXPECT_FALSE(kit.ByteWaiting());
  close(keys[0]);
  close(keys[1]);
}

}  // namespace
}  // namespace tessera::platform
