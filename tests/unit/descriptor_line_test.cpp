// The Linux serial kit on a descriptor the host left open: telnet sockets and inherited ttys.
#include "unit/serial_kit_fixture.h"

#include "platform/terminal/telnet.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace serial_kit_fixture;

TEST(DescriptorLineTest, TelnetSocketGivesCleanDataAndTheHostKeepsItsDescriptor) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  const int client = s[0], host = s[1];
  const int host_flags = fcntl(host, F_GETFL);
  auto kit = std::make_unique<LinuxSerialKit>();
  kit->UseConnection(host, true);
  OpenDirect(*kit);
  EXPECT_NE(fcntl(host, F_GETFD) & FD_CLOEXEC, 0) << "a shell the sysop starts must not hold the caller";
  // The host negotiated already: the door asks for nothing, so the first bytes the client gets
  // are the answers to what it asks itself.
  WriteAll(client, Iac({255, 253, 1, 255, 251, 0}));
  EXPECT_FALSE(kit->ByteWaiting());
  EXPECT_EQ(ReadFromFd(client, 6), Iac({255, 251, 1, 255, 253, 0}));

  // An offer, a window size and a CR NUL split across two reads: the door sees "a", Enter, "b".
  WriteAll(client, Iac({255, 251, 31}) + "a" + Iac({255, 250, 31, 0, 66, 0, 25, 255, 240}) + "\r");
  EXPECT_EQ(ReadFromKit(*kit, 2), "a\r");
  WriteAll(client, std::string("\0b", 2));
  EXPECT_EQ(ReadFromKit(*kit, 1), "b");
  EXPECT_EQ(ReadFromFd(client, 3), Iac({255, 253, 31}));  // the window size is taken
  EXPECT_EQ(kit->ReportedWindow(), std::make_pair(66, 25));
  kit->SendText("\xdb\xff\r\n");
  kit->Flush();
  EXPECT_EQ(ReadFromFd(client, 5), "\xdb\xff\xff\r\n");

  // The idle refresh closes and reopens: the flags go back between, the requests are not repeated.
  // Its close for a reopen keeps the descriptor as it is, so the guard leaves that refresh out.
  EXPECT_FALSE(kit->ReopenRefreshesPort());
  kit->ClosePort();
  EXPECT_EQ(fcntl(host, F_GETFL), host_flags);
  OpenDirect(*kit);
  kit->SendText("!");
  kit->Flush();
  EXPECT_EQ(ReadFromFd(client, 1), "!");

  // Type-ahead after the door is done stays for the host, on a descriptor still open.
  kit->ClosePort();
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
    const char c = static_cast<char>(i % 251 == 0 ? 0xFF : 'a' + i % 26);
    text += c;
    framed += c;
    if (c == '\xff') framed += c;
  }
  // The client reads nothing yet: the text is taken whole, and what the line would not take waits.
  EXPECT_EQ(kit.SendText(text), text.size());
  EXPECT_TRUE(kit.OutputPending());
  auto got = std::async(std::launch::async, [&] { return ReadFromFd(client, framed.size()); });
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
  const pid_t sender = gettid();
  std::thread reader([&] {
    WaitUntil([&] { return ThreadIsBlocked(sender); }, 5s);  // the kernel's buffer is full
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

TEST(DescriptorLineTest, OnlyADescriptorThatCameWithTheProgramIsTheHosts) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  {
    LinuxSerialKit kit;
    // Opened by the door, close-on-exec as all its own are (the sysop's console): never the
    // caller's line, whenever it was opened.
    const int own = open("/dev/null", O_RDWR | O_CLOEXEC);
    kit.UseConnection(own, false);
    OpenDirect(kit);
    EXPECT_EQ(kit.PortProblem(), "handle " + std::to_string(own) + " is the door's own, not one the host handed over");
    EXPECT_TRUE(kit.CarrierGone());
    close(own);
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
  fcntl(client, F_SETFL, O_NONBLOCK);
  LinuxSerialKit kit;
  kit.UseConnection(host, true);
  OpenDirect(kit);
  kit.EnableCarrierLossEvent(true);
  std::string pairs;
  for (int i = 0; i < 1000; ++i) pairs += Iac({255, 254, 1, 255, 253, 1});
  NoKeyboard keyboard;
  std::size_t flooded = 0;
  const std::clock_t cpu = std::clock();
  const auto start = Steady::now();
  while (!kit.CarrierGone() && Steady::now() - start < 20s) {
    for (ssize_t n; (n = write(client, pairs.data(), pairs.size())) > 0;) flooded += static_cast<std::size_t>(n);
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
  kit.WaitForInput(keyboard, 10'000);
  EXPECT_LT(Steady::now() - start, 8s) << "the caller still wakes it";
  EXPECT_EQ(kit.ReadByte(), 'y');
  close(keys[0]);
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
        for (const char* piece : {"\x1b[2J", "answer ", "\xff", "screen"}) EXPECT_EQ(kit.SendText(piece), std::strlen(piece));
        EXPECT_FALSE(kit.ByteWaiting());
        EXPECT_FALSE(kit.CarrierGone());
        EXPECT_FALSE(Readable(s[0])) << "nothing leaves before the door waits";
        EXPECT_FALSE(kit.OutputPending());
        flush();
        pollfd sent{s[0], POLLIN, 0};
        ASSERT_EQ(poll(&sent, 1, 5000), 1) << "gathered text left no later than " << what;
        char got[64];
        const ssize_t n = read(s[0], got, sizeof got);
        EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0),
                  telnet ? "\x1b[2Janswer \xff\xffscreen" : "\x1b[2Janswer \xffscreen")
            << "in one write";
      }
      // Past what a socket gathers (64 kB).
      const std::string big(80'000, 'x');
      EXPECT_EQ(kit.SendText(big), big.size());
      EXPECT_TRUE(Readable(s[0])) << "a long run is not held back for the wait";
      EXPECT_EQ(kit.SendText("tail"), 4u);
      auto rest = std::async(std::launch::async, [&] { return ReadFromFd(s[0], big.size() + 4); });
      kit.ClosePort();
      EXPECT_TRUE(rest.get() == big + "tail") << "the release sends the last of it";
    }
    close(s[0]);
    close(s[1]);
  }
}

// A screen goes to a telnet client in runs as long as the line takes at once. Runs that need no
// framing leave from the door's own buffer; the caller gets the same bytes as if each had been
// framed: every 0xFF doubled, a lone CR (one ending a run too) as CR NUL, CR LF as it is, in order,
// whether the client keeps up or stops reading for a while.
TEST(DescriptorLineTest, ScreenRunsReachATelnetClientFramedWhetherOrNotTheyNeedIt) {
  for (const bool late_reader : {false, true}) {
    SCOPED_TRACE(late_reader ? "a client that takes nothing at first" : "a client that keeps up");
    int client = -1, host = -1;
    ASSERT_TRUE(SlowSocketPair(client, host));
    LinuxSerialKit kit;
    kit.UseConnection(host, true);
    OpenDirect(kit);
    const std::size_t run = kit.RunBytes();
    ASSERT_GE(run, 32u * 1024) << "a socket takes long runs";
    const auto art = [run](const std::string& every_line) {
      std::string text;
      for (std::size_t i = 0; text.size() < run; ++i) text += (i % 9 == 0 ? every_line : "\x1b[1;33m\xdb\xb2 art");
      return text.substr(0, run);
    };
    std::string with_ff = art(""), with_cr = art(""), ends_in_cr = art("");
    with_ff[100] = with_ff[run - 1] = '\xff';
    with_cr[5000] = '\r';
    ends_in_cr.back() = '\r';
    const std::vector<std::string> pieces = {"\x1b[2J", art(""), with_ff,    art("\r\n"),
                                             with_cr,    art(""), ends_in_cr, "tail"};
    const TelnetStage framing;  // as the kit's: the host negotiated, the client never took binary
    std::string framed;
    for (const auto& piece : pieces) framed += framing.Escape(piece);
    ASSERT_EQ(framing.Escape(ends_in_cr).back(), '\0');

    std::future<std::string> got;
    if (!late_reader) got = std::async(std::launch::async, [&] { return ReadFromFd(client, framed.size()); });
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(kit.SendText(pieces[i]), pieces[i].size());
      if (late_reader && i == 1) {
        EXPECT_TRUE(kit.OutputPending()) << "the line held the first long run back";
        got = std::async(std::launch::async, [&] { return ReadFromFd(client, framed.size()); });
      }
    }
    kit.Flush();
    for (auto give_up = Steady::now() + 5s; kit.OutputPending() && Steady::now() < give_up;) kit.SendText("");
    EXPECT_FALSE(kit.OutputPending());
    const std::string received = got.get();
    EXPECT_EQ(received.size(), framed.size());
    EXPECT_TRUE(received == framed) << "every byte once, in order, framed as telnet frames it";
    kit.ClosePort();
    close(client);
    close(host);
  }
}

}  // namespace
}  // namespace tessera::platform
