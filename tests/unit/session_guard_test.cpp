// The guard: inactivity, the time limit, idle refreshes of the port and output the caller holds back.
#include "unit/session_fixture.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;
using namespace session_fixture;

namespace {

TEST_F(SessionTest, InactivityLimitIsStrictAndEndsWithTheFarewell) {
  CallerOnLine();
  MinutesLeftFromNow(os, 60);
  std::int32_t last = SteadySeconds(os.clock);
  os.clock.AdvanceSeconds(300);
  os.visit.caller.BaudText = "LOCAL";  // keep the idle refresh out of this test
  GuardSession(os.visit, last);
  os.clock.AdvanceSeconds(1);
  EXPECT_THROW(GuardSession(os.visit, last), DoorExit);
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Keyboard timeout after 5.0 minutes . . .\x1b[0;37;40m\a"), std::string::npos);
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(3));
}

TEST_F(SessionTest, ShortInactivityLimitBecomes300) {
  os.visit.clock.InactivityTimeout = 45;
  MinutesLeftFromNow(os, 60);
  std::int32_t last = SteadySeconds(os.clock);
  GuardSession(os.visit, last);
  EXPECT_EQ(os.visit.clock.InactivityTimeout, 300);
}

TEST_F(SessionTest, TimeUpEndsAtOnce) {
  CallerOnLine();
  MinutesLeftFromNow(os, 2);
  std::int32_t last = SteadySeconds(os.clock);
  GuardSession(os.visit, last);
  MinutesLeftFromNow(os, 1);
  EXPECT_THROW(GuardSession(os.visit, last), DoorExit);
  EXPECT_NE(os.kit.TakeSent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(SessionTest, IdlePortRefreshInItsWindows) {
  CallerOnLine();
  MinutesLeftFromNow(os, 60);
  os.visit.setup.ComIrq = 4;
  std::int32_t last = SteadySeconds(os.clock) - 50;
  os.kit.EnableCarrierLossEvent(true);
  GuardSession(os.visit, last);
  ASSERT_EQ(os.kit.opens.size(), 2u);
  EXPECT_EQ(os.kit.opens[1].word_in, 4);
  EXPECT_EQ(os.kit.reopen_closes, 1);
  EXPECT_EQ(os.kit.closes, 0) << "the refresh never gives the line back to the host";
  EXPECT_TRUE(os.kit.event_enabled);
  last = SteadySeconds(os.clock) - 56;
  GuardSession(os.visit, last);
  EXPECT_EQ(os.kit.opens.size(), 2u);
}

TEST_F(SessionTest, IdlePortRefreshWindowsIncludeBothEnds) {
  os.clock.Set(12, 0, 0);
  CallerOnLine();
  MinutesLeftFromNow(os, 60);
  const std::pair<int, bool> cases[] = {{49, false}, {50, true},  {55, true},  {56, false},
                                        {109, false}, {110, true}, {115, true}, {116, false}};
  for (const auto& [idle, refreshed] : cases) {
    const std::size_t opens = os.kit.opens.size();
    std::int32_t last = SteadySeconds(os.clock) - idle;
    GuardSession(os.visit, last);
    EXPECT_EQ(os.kit.opens.size() - opens, refreshed ? 1u : 0u) << "idle " << idle;
  }
}

TEST_F(SessionTest, NoIdleRefreshOnADescriptorKeptAsItIs) {
  CallerOnLine();
  MinutesLeftFromNow(os, 60);
  os.kit.reopen_refreshes = false;
  for (const int idle : {50, 53, 110}) {
    std::int32_t last = SteadySeconds(os.clock) - idle;
    GuardSession(os.visit, last);
  }
  EXPECT_EQ(os.kit.opens.size(), 1u);
  EXPECT_EQ(os.kit.reopen_closes, 0);
  EXPECT_EQ(os.clock.slept_ms, 0) << "no two seconds' pause for a refresh that does nothing";
}

// The caller holds the output back (XOFF) from the first byte of a screen on, and never lets go.
void HoldFromTheStart(TestPlatform& os) {
  DoorDefaults(os);
  CallerOnLine(os);
  os.visit.caller.MinutesLeft = 60;
  os.visit.clock.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay(os.clock));
  os.visit.clock.LastActivityTime = SteadySeconds(os.clock);
  os.kit.EnableCarrierLossEvent(true);
  os.kit.room = 0;
}

TEST(HeldOutputTest, TheGuardStillEndsAHeldVisit) {
  struct Case {
    const char* name;
    std::function<void(TestPlatform&)> arrange;
    const char* screen_text;        // on the local screen at the end
    std::int64_t earliest, latest;  // seconds held before the door is gone
  } cases[] = {
      {"inactivity limit", [](TestPlatform&) {}, "Keyboard timeout after 5.0 minutes", 301, 320},
      {"time limit", [](TestPlatform& p) { p.visit.caller.MinutesLeft = 3; }, "Sorry, but your time has expired!", 60, 130},
      {"carrier loss", [](TestPlatform& p) { p.kit.carrier_lost_at = SecondsOfDay(p.clock) + 30; },
       "Carrier lost ... Loading", 30, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookingDisplay sysop;  // who sees the end on the console
    TestPlatform os;
    os.console.SetDisplay(sysop);
    TempDir dir;
    InDirectory in_dir{dir.path};
    HoldFromTheStart(os);
    c.arrange(os);
    EXPECT_THROW(SendToCaller(os.visit, "the title screen"), DoorExit);
    EXPECT_NE(os.console.Screen().DumpText().find(c.screen_text), std::string::npos);
    EXPECT_GE(os.clock.slept_ms / 1000, c.earliest);
    EXPECT_LE(os.clock.slept_ms / 1000, c.latest);
    EXPECT_EQ(os.kit.closes, 1) << "EndDoor wrote back and released the line";
    EXPECT_EQ(os.kit.sent, "");
  }
}

struct HeldOutputFixture : SessionTest {
  void SetUp() override { HoldFromTheStart(os); }
  std::int64_t SecondsWaited() const { return os.clock.slept_ms / 1000; }
};

TEST_F(HeldOutputFixture, TheFarewellOfAHeldVisitIsDroppedAfterAShortWhile) {
  os.clock.AdvanceSeconds(301);
  EXPECT_THROW(SendToCaller(os.visit, "x"), DoorExit);
  EXPECT_TRUE(os.visit.console.CallerOutputDropped);
  EXPECT_EQ(os.kit.output_purges, 1) << "what the line still holds is dropped too";
  // Timeout message, farewell and all give up together after one short wait, not one each.
  EXPECT_LE(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(3) + 10'000);
  EXPECT_NE(os.console.Screen().DumpText().find("Thank you for using"), std::string::npos);
}

TEST_F(HeldOutputFixture, OutputHeldBrieflyGoesOutWholeAndInOrder) {
  os.kit.room = 3;
  os.kit.release_at = SecondsOfDay(os.clock) + 100;
  SendToCaller(os.visit, "one two three");
  EXPECT_EQ(os.kit.sent, "one two three");
  EXPECT_GE(SecondsWaited(), 100);
  EXPECT_FALSE(os.visit.console.CallerOutputDropped);
  EXPECT_EQ(os.kit.closes, 0);
}

TEST_F(HeldOutputFixture, ASysopsEndWhileHeldDoesNotHang) {
  os.visit.caller.BbsName = "Harbor Lights BBS";
  EXPECT_THROW(EndDoor(os.visit, Farewell::Yes), DoorExit);
  EXPECT_LE(SecondsWaited(), 10);
  EXPECT_EQ(os.kit.closes, 1);
}

TEST_F(SessionTest, FossilLostOnRefreshEnds) {
  CallerOnLine();
  os.visit.setup.UseFossil = true;
  MinutesLeftFromNow(os, 60);
  os.kit.fossil_answer = 0;
  std::int32_t last = SteadySeconds(os.clock) - 110;
  EXPECT_THROW(GuardSession(os.visit, last), DoorExit);
  EXPECT_NE(os.console.Screen().DumpText().find("Fossil driver not initialized!"), std::string::npos);
}

// Idle time is measured on the steady clock: the time of day passing midnight, or stepping back
// or forward (summer time ending or beginning, the clock set by hand), is not idle time, and an
// idle spell goes on being counted across any of them.
TEST_F(SessionTest, IdleTimeIgnoresMidnightAndClockSteps) {
  struct Case {
    const char* name;
    int from[3], to[3];  // the time of day when the caller went idle, and what it steps to
  } cases[] = {
      {"summer time ends", {2, 59, 50}, {2, 0, 0}},
      {"summer time begins", {1, 59, 50}, {3, 0, 0}},
      {"set back by hand past midnight", {0, 0, 5}, {23, 59, 0}},
      {"across midnight", {23, 59, 50}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.visit.caller.BaudText = "LOCAL";
    os.visit.caller.LocalMode = true;
    os.clock.Set(c.from[0], c.from[1], c.from[2]);
    MinutesLeftFromNow(os, 60);
    os.visit.clock.DoorStartSteady = SteadySeconds(os.clock);  // as the door counts its minutes from the start
    std::int32_t last = SteadySeconds(os.clock);
    os.clock.AdvanceSeconds(10);
    os.clock.Set(c.to[0], c.to[1], c.to[2]);
    EXPECT_NO_THROW(GuardSession(os.visit, last)) << "10 s idle";
    os.clock.AdvanceSeconds(290);
    EXPECT_NO_THROW(GuardSession(os.visit, last)) << "300 s idle: the limit itself";
    os.clock.AdvanceSeconds(1);
    EXPECT_THROW(GuardSession(os.visit, last), DoorExit) << "301 s idle";
  }
}

}  // namespace
