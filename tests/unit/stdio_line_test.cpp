// The Linux serial kit on standard input and output: sockets, pipes and terminals.
#include "unit/serial_kit_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace serial_kit_fixture;

TEST(StdioLineTest, SocketCarriesBytesAndSurvivesReleaseAndReopen) {
  ExpectChildPasses([] {
    int s[2];
    CHILD_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0);
    InstallStdio(s[0], s[0]);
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
    kit.UseConnection(std::nullopt, true);
    CHILD_CHECK(OpenFossil(kit) == kFossilReady);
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
    CHILD_CHECK(ReadFromFd(master, 3) == Iac({255, 251, 3}));
    kit.SendText("\xff\r");
    kit.Flush();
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
    for (int i = 0; i < (1 << 20); ++i) text += static_cast<char>(i * 7 % 251);
    std::string got;
    const pid_t sender = gettid();
    std::thread reader([&] {
      WaitUntil([&] { return ThreadIsBlocked(sender); }, 5s);  // the kernel's buffer fills first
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
        int in[2], out[2];
        CHILD_CHECK(pipe(in) == 0 && pipe(out) == 0);
        InstallStdio(in[0], out[1]);
        peer_writes = in[1];
      }
      LinuxSerialKit kit;
      CHILD_CHECK(OpenFossil(kit) == 6484);
      kit.EnableCarrierLossEvent(true);
      CHILD_CHECK(write(peer_writes, "bye", 3) == 3);
      CHILD_CHECK(ReadFromKit(kit, 1) == "b");
      close(peer_writes);
      NoKeyboard keyboard;
      // The line was found empty just now, so the end is seen once that finding has lapsed.
      const auto give_up = Steady::now() + 10s;
      while (!kit.CarrierGone() && Steady::now() < give_up) kit.WaitForInput(keyboard, 100);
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
      c.break_stdio();
      LinuxSerialKit kit;
      CHILD_CHECK(OpenFossil(kit) == 0);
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
    CHILD_CHECK(WaitUntil([] { int queued = 0; return ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued >= 2; }, 5s));
    CHILD_CHECK(OpenFossil(kit) == 6484);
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

}  // namespace
}  // namespace tessera::platform
