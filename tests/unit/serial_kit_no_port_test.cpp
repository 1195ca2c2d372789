// The Linux serial kit with no port open: every operation is inert.
#include "unit/serial_kit_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace tessera::platform {
namespace {

using namespace serial_kit_fixture;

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
         // Starts at -1, so the zero checked below has to come from the open itself.
         std::int16_t word = -1;
         Open(kit, 0, word, kFossil);
         EXPECT_EQ(word, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxSerialKit kit;
    // Switched on before setup, so the later check that no event is raised cannot pass just
    // because events are off.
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
    // The bound sits 5 ms under the 30 ms asked for, which leaves room for timer rounding; a wait
    // that returned at once, with no descriptor to watch, would fail it.
    EXPECT_GE(Steady::now() - start, 25ms) << "a wait with nothing to wake it still sleeps";
  }
}

}  // namespace
}  // namespace tessera::platform
