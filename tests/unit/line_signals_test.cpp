// The Linux serial kit and signals: hang-up, termination and broken pipes.
#include "unit/serial_kit_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace serial_kit_fixture;

// Opens the kit on one end of a fresh socket pair as standard input and output, the carrier-loss
// event on: the line a signal is then raised against.
bool OpenOnSocket(LinuxSerialKit& kit) {
  int s[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) return false;
  InstallStdio(s[0], s[0]);
  if (OpenFossil(kit) != 6484) return false;
  kit.EnableCarrierLossEvent(true);
  return true;
}

TEST(LineSignalsTest, HangUpAndTerminationAreCarrierLossAndWakeTheWait) {
  for (int number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    ExpectChildPasses([number] {
      InstallLineSignalHandlers();
      LinuxSerialKit kit;
      CHILD_CHECK(OpenOnSocket(kit));
      pid_t me = getpid();
      pid_t host = fork();
      if (host == 0) {
        WaitUntil([&] { return TaskIsBlocked(me, me); }, 5s);  // the kit is waiting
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
      CHILD_CHECK(kit.CarrierGone());
      return 0;
    });
  }
}

TEST(LineSignalsTest, BrokenPipeIsIgnored) {
  ExpectChildPasses([] {
    InstallLineSignalHandlers();
    raise(SIGPIPE);
    return 0;
  });
}

// Before any line is open (start-up, or a visit on the sysop's console) a hang-up or termination
// never kills the door by its default action: it is kept, and ends the visit as carrier loss at
// the next look, and a line opened afterwards is gone at once.
TEST(LineSignalsTest, WithNoLineOpenASignalIsKeptForTheDoorToAnswer) {
  for (int number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    ExpectChildPasses([number] {
      InstallLineSignalHandlers();
      CHILD_CHECK(!LineSignalRaised());
      raise(number);
      CHILD_CHECK(LineSignalRaised());
      LinuxSerialKit kit;
      CHILD_CHECK(OpenOnSocket(kit));
      CHILD_CHECK(kit.TakeCarrierLossEvent());
      CHILD_CHECK(kit.CarrierGone());
      return 0;
    });
  }
}

}  // namespace
}  // namespace tessera::platform
