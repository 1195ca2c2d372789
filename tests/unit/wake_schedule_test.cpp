// How long a waiting prompt sleeps: until the nearest second at which something is due, and no
// wake while nothing is.
#include <gtest/gtest.h>

#include "framework/console/prompted_input.h"
#include "unit/prompts.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/lifecycle/wake_schedule.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct WakeTest : ::testing::Test {
  TestPlatform os;
  void SetUp() override {
    os.visit.console.CrLf = "\r\n";
    os.visit.caller.LocalMode = false;
    os.visit.caller.BaudText = "38400";
    os.visit.clock.InactivityTimeout = 300;
    os.visit.caller.MinutesLeft = os.visit.caller.MinutesRemaining = 60;
    os.clock.Set(14, 3, 0);
  }
  // The caller last did something this many seconds ago.
  void IdleFor(std::int32_t seconds) { os.visit.clock.LastActivityTime = SteadySeconds(os.clock) - seconds; }
};

TEST_F(WakeTest, TheNextWakeIsTheNearestDeadline) {
  struct Case {
    const char* what;
    std::int32_t idle;
    PromptTimes prompt;
    int expected_ms;
  };
  const std::int32_t now = SteadySeconds(os.clock);
  const Case cases[] = {
      {"the half-minute status refresh", 0, {}, 30'000},
      {"the idle port refresh window opens", 45, {}, 5'000},
      {"inside the refresh window, every second", 52, {}, 1'000},
      {"its last second still counts", 55, {}, 1'000},
      {"between the windows, the next refresh", 60, {}, 30'000},
      {"the second window opens", 100, {}, 10'000},
      {"the inactivity limit, past its last second", 295, {}, 6'000},
      {"the answer limit, past its last second", 0, {now - 10, 15, false}, 6'000},
      {"a drawn console, every second", 0, {0, 0, true}, 1'000},
  };
  for (const Case& c : cases) {
    IdleFor(c.idle);
    EXPECT_EQ(MillisecondsUntilDue(os.visit, c.prompt), c.expected_ms) << c.what;
  }
}

// The idle time counts the steady clock's seconds, which turn at their own moment of the wall
// clock's second: a count due is waited for until the first turn of the wall clock's second at
// which it has been reached, not the turn before, when it is one short and the wake is for nothing.
TEST_F(WakeTest, ASteadyCountIsWaitedForUntilTheWallSecondItHasBeenReachedBy) {
  struct Case {
    const char* what;
    std::int32_t idle;
    int expected_ms;
  };
  // The wall clock's second turns in 500 ms, the steady clock's in 900 ms.
  os.clock.Advance(600);
  os.clock.Set(14, 3, 0);
  os.clock.Advance(500);
  const Case late_steady[] = {
      {"the refresh window opens at idle 50, reached 4.9 s from now", 45, 5'500},
      {"inside the window, every turn of the second", 52, 500},
      {"the inactivity limit is past at idle 301, reached 5.9 s from now", 295, 6'500},
      {"the half-minute refresh keeps the wall clock's time", 0, 29'500},
  };
  for (const Case& c : late_steady) {
    IdleFor(c.idle);
    EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), c.expected_ms) << c.what;
  }
  const std::int32_t now = SteadySeconds(os.clock);
  IdleFor(0);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {now - 10, 15, false}), 6'500) << "the answer limit past at 16 s";

  // The steady clock's second turning first, the wake is at the wall clock's turn that follows.
  os.clock.Set(14, 4, 0);  // the wall clock's second turns in 600 ms, the steady clock's in 500 ms
  os.clock.Advance(400);
  IdleFor(45);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 4'600);
}

TEST_F(WakeTest, ALocalLogonHasNoRefreshWindowsAndMidSecondWakesOnTheSecond) {
  os.visit.caller.LocalMode = true;
  os.visit.caller.BaudText = "LOCAL";
  IdleFor(45);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 30'000);
  os.clock.Advance(400);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 29'600);
}

// A line the host handed over as a descriptor is kept as it is across the refresh, so nothing in
// the windows is due there: a whole wait costs the half-minute refresh alone.
TEST_F(WakeTest, AHandedOverDescriptorHasNoRefreshWindows) {
  os.kit.reopen_refreshes = false;
  for (const std::int32_t idle : {45, 52, 100, 112}) {
    IdleFor(idle);
    EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 30'000) << "idle " << idle;
  }
}

TEST_F(WakeTest, TheScheduleRunsOnAcrossMidnightAndClockSteps) {
  os.clock.Set(23, 59, 50);
  IdleFor(280);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 10'000);  // midnight is a half-minute boundary
  os.clock.AdvanceSeconds(15);                  // idle 295 s at 0:00:05
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 6'000);
  os.clock.Set(2, 59, 55);  // summer time ends: the hour from 2:00 to 3:00 comes round again
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 5'000);  // the half minute is the clock's; idle time is not
  os.clock.Set(2, 0, 5);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 6'000);
}

TEST_F(WakeTest, AnOverdueLimitIsDueAtTheNextSecondNotNow) {
  IdleFor(400);
  EXPECT_EQ(MillisecondsUntilDue(os.visit, {}), 1'000);
}

// The whole prompt: a caller who answers after 25 s costs a sleep or two, not one per second.
TEST_F(WakeTest, APromptSleepsUntilTheAnswerArrivesWithoutWakingInBetween) {
  os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = static_cast<std::int16_t>(os.clock.Seconds() / 60);
  std::int16_t word = 0;
  os.kit.OpenPort(1, word, {}, false);
  os.kit.ReceiveAt(os.clock.Seconds() + 25, "y");
  os.clock.Advance(1);  // mid-second, as a real prompt starts
  Prompt well = kComplaint;
  well.text = "Well?";
  PromptedInput(os.visit, well);
  EXPECT_EQ(os.visit.console.InputLine, "y");
  EXPECT_EQ(os.kit.waits, 1);
  ASSERT_EQ(os.kit.wait_asked_ms.size(), 1u);
  EXPECT_EQ(os.kit.wait_asked_ms[0], 29'999);  // asked to sleep to the half minute; the byte came first
}

}  // namespace
