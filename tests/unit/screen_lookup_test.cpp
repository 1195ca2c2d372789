// Where a visit finds its screens: each looked up once a visit, a missing one missing until the
// next visit, and one moved during the visit looked up again.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/api/visit.h"
#include "framework/core/session_record.h"
#include "unit/test_platform.h"
#include "tessera/output.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct ScreenLookupTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  void SetUp() override { AnsiCallerOnLine(os); }
  // A caller after the last one: nothing the last visit found is known.
  void NextVisit() { os.visit.screens = {}; }
  // What showing the screen sent the caller.
  std::string Show(const std::string& name) {
    Door door = os.door();
    os.kit.TakeSent();
    ShowScreen(door, (dir.path / name).string());
    return os.kit.TakeSent();
  }
};

constexpr const char* kNotFound = "File not found!";

TEST_F(ScreenLookupTest, AScreenIsOpenedWhereTheVisitFirstFoundIt) {
  dir.Write("title.ans", "as the sysop named it");
  EXPECT_EQ(Show("TITLE.ANS"), "as the sysop named it");
  // Looked up afresh, the name as written would win now; the visit keeps the file it found.
  dir.Write("TITLE.ANS", "added during the visit");
  EXPECT_EQ(Show("TITLE.ANS"), "as the sysop named it");
  dir.Write("title.ans", "changed in place, and longer than it was");
  EXPECT_EQ(Show("TITLE.ANS"), "changed in place, and longer than it was");
  NextVisit();
  EXPECT_EQ(Show("TITLE.ANS"), "added during the visit");
}

TEST_F(ScreenLookupTest, AMissingScreenSaysSoEveryTimeUntilTheNextVisit) {
  for (int show = 0; show < 2; ++show) {
    os.clock.slept_ms = 0;
    const std::string sent = Show("LATER.ANS");
    EXPECT_NE(sent.find(kNotFound), std::string::npos) << show;
    EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(2)) << show;
    dir.Write("LATER.ANS", "added by the sysop");
  }
  NextVisit();
  EXPECT_EQ(Show("LATER.ANS"), "added by the sysop");
}

TEST_F(ScreenLookupTest, AScreenRemovedDuringTheVisitIsLookedUpAgain) {
  dir.Write("title.ans", "first");
  EXPECT_EQ(Show("TITLE.ANS"), "first");
  std::filesystem::remove(dir.path / "title.ans");
  dir.Write("Title.Ans", "renamed");
  EXPECT_EQ(Show("TITLE.ANS"), "renamed");
  std::filesystem::remove(dir.path / "Title.Ans");
  EXPECT_NE(Show("TITLE.ANS").find(kNotFound), std::string::npos);
}

}  // namespace
