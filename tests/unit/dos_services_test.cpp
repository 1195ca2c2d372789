#include "platform/machine/dos_services.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>
#include <string>

#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "screen_golden.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

using platform::TextScreen;

namespace {

TextScreen& Screen(TestPlatform& os) { return os.console.Screen(); }

}  // namespace

TEST(DosServices, PackAndUnpackAttributes) {
  // Foregrounds 16 to 31 are colours 0 to 15 with the blink bit. For 31 on 4: 31 - 16 = 15,
  // background 4 gives 40h, blink gives 80h, and 80h + 40h + 0Fh = CFh, which is 207.
  struct Case {
    std::int16_t fg, bg, attribute;
  } cases[] = {{31, 4, 207}, {7, 0, 0x07}, {15, 1, 0x1F}, {16, 0, 0x80}, {12, 7, 0x7C}, {28, 0, 0x8C}};
  for (const Case& c : cases) {
    std::int16_t attribute = -1, fg = -1, bg = -1;
    platform::PackAttribute(c.fg, c.bg, attribute);
    EXPECT_EQ(attribute, c.attribute) << c.fg << "," << c.bg;
    // Unpacking has to give back the blinking foreground too, so 207 becomes 31 again and not 15.
    platform::UnpackAttribute(attribute, fg, bg);
    EXPECT_EQ(fg, c.fg);
    EXPECT_EQ(bg, c.bg);
  }
  // Pack keeps the result to a byte even for backgrounds the framework never passes.
  std::int16_t attribute = 0;
  platform::PackAttribute(15, 15, attribute);
  EXPECT_EQ(attribute, 0xFF);
}

TEST(DosServices, EraseBehindCursorBlanksTheCellBeforeTheCursor) {
  struct Case {
    int row, col;                 // cursor before
    int erased_row, erased_col;   // reported and blanked
    int after_row, after_col;     // cursor after
  } cases[] = {
      {10, 40, 10, 39, 10, 40},
      {5, 1, 4, 80, 5, 1},
      {1, 1, 1, 1, 1, 2},
      {25, 80, 25, 79, 25, 80},
  };
  for (const Case& c : cases) {
    TestPlatform os;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) Screen(os).WriteCell(row, col, 'x', 0x1E);
    Screen(os).Locate(c.row, c.col);
    std::int16_t row = 0, col = 0;
    platform::EraseBehindCursor(os.console, row, col);
    EXPECT_EQ(row, c.erased_row);
    EXPECT_EQ(col, c.erased_col);
    EXPECT_EQ(Screen(os).CellAt(c.erased_row, c.erased_col), platform::MakeCell(' ', 0x1E));
    EXPECT_EQ(Screen(os).Row(), c.after_row);
    EXPECT_EQ(Screen(os).Col(), c.after_col);
    int blanks = 0;
    for (auto cell : Screen(os).Cells()) blanks += (cell & 0xFF) == ' ';
    EXPECT_EQ(blanks, 1) << "only one cell is erased";
  }
}

TEST(DosServices, SaveTextScreenCopiesEveryCell) {
  TestPlatform os;
  Screen(os).WriteCell(1, 1, 'A', 0x1F);
  Screen(os).WriteCell(25, 80, 'Z', 0x4E);
  std::vector<std::uint16_t> buffer;
  platform::SaveTextScreen(os.console, buffer, 0, 1);
  EXPECT_EQ(buffer, Screen(os).Cells());
  EXPECT_EQ(buffer[0], platform::MakeCell('A', 0x1F));
  EXPECT_EQ(buffer[1999], platform::MakeCell('Z', 0x4E));
}

TEST(DosServices, BannerWritesFillCellsOnlyWhereTheFontHasPixels) {
  TestPlatform os;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) Screen(os).WriteCell(row, col, '.', 0x07);
  platform::BannerText(os.console, "ERROR!", "#", 8, 20, 207);
  const std::string text = "ERROR!";
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool inside = row >= 8 && row <= 15 && col >= 20 && col <= 67;
      bool pixel = false;
      if (inside) {
        auto pattern = platform::FontPattern(static_cast<std::uint8_t>(text[(col - 20) / 8]));
        pixel = (pattern[row - 8] & (0x80 >> ((col - 20) % 8))) != 0;
      }
      auto expected = pixel ? platform::MakeCell('#', 207) : platform::MakeCell('.', 0x07);
      ASSERT_EQ(Screen(os).CellAt(row, col), expected) << "row " << row << " col " << col;
    }
  }
  ExpectGolden("banner_error.txt", Screen(os).DumpText());
}

TEST(DosServices, BannerFillDefaultsToAFullBlockAndEmptyTextDrawsNothing) {
  TestPlatform os;
  platform::BannerText(os.console, "", "#", 1, 1, 0x0F);
  EXPECT_EQ(Screen(os).DumpText(), std::string(25, '\n'));
  platform::BannerText(os.console, "I", "", 1, 1, 0x0F);
  std::set<int> chars;
  for (auto cell : Screen(os).Cells()) chars.insert(cell & 0xFF);
  EXPECT_EQ(chars, (std::set<int>{' ', 219}));
  // Letters past the right edge are cut, never wrapped onto the next row.
  TestPlatform os2;
  platform::BannerText(os.console, "MM", "#", 1, 73, 0x0F);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 72; ++col) EXPECT_EQ(Screen(os2).CellAt(row, col) & 0xFF, ' ');
}

TEST(DosServices, TheFontHasADistinctLetterForEveryPrintableCharacter) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int ch = 32; ch <= 126; ++ch) {
    auto pattern = platform::FontPattern(static_cast<std::uint8_t>(ch));
    // insert reports false in second when an equal pattern is already in the set.
    EXPECT_TRUE(seen.insert(pattern).second) << "'" << char(ch) << "' repeats another letter";
    bool empty = pattern == std::array<std::uint8_t, 8>{};
    EXPECT_EQ(empty, ch == ' ') << "'" << char(ch) << "'";
  }
  // A code above the printable range gives an empty pattern instead of an error.
  EXPECT_EQ(platform::FontPattern(200), (std::array<std::uint8_t, 8>{}));
}

TEST(DosServices, DelaySecondsSleepsEighteenTicksPerUnit) {
  struct Case {
    std::int16_t units;
    std::int64_t ms;
  } cases[] = {{0, 0}, {-2, 0}, {1, 989}, {3, 2966}, {4, 3955}};
  for (const Case& c : cases) {
    TestPlatform os;
    os.keyboard.Press("k");
    platform::DelaySeconds(os.visit.os, c.units);
    EXPECT_EQ(os.clock.slept_ms, c.ms) << c.units;
    EXPECT_EQ(os.keyboard.Remaining(), 1u) << "keys typed during the wait stay queued";
  }
}

TEST(DosServices, DelaySecondsOrKeyEndsEarlyOnAKeyAndLeavesItWaiting) {
  {
    TestPlatform os;
    platform::DelaySecondsOrKey(os.visit.os, 3);
    EXPECT_EQ(os.clock.slept_ms, 2966);
  }
  {
    TestPlatform os;
    os.keyboard.Press("x");
    platform::DelaySecondsOrKey(os.visit.os, 3);
    EXPECT_EQ(os.clock.slept_ms, 0);
    EXPECT_EQ(os.keyboard.ReadKey(), "x");
  }
  {
    TestPlatform os;
    os.keyboard.PressAt(os.clock.Seconds() + 1, "y");
    platform::DelaySecondsOrKey(os.visit.os, 5);
    EXPECT_GE(os.clock.slept_ms, 1000);
    EXPECT_LT(os.clock.slept_ms, 1200);
    EXPECT_EQ(os.keyboard.ReadKey(), "y");
  }
  {
    TestPlatform os;  // a wait across midnight still ends on time
    os.clock.Set(23, 59, 59);
    platform::DelaySecondsOrKey(os.visit.os, 2);
    EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(2));
  }
}

TEST(DosServices, APauseWithoutASysopKeyboardSleepsInsteadOfSpinning) {
  platform::SystemClock clock;
  platform::NoKeyboard keyboard;
  auto cpu_seconds = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = cpu_seconds();
  platform::DelaySecondsOrKey({.clock = &clock, .keyboard = &keyboard}, 1);
  EXPECT_LT(cpu_seconds() - before, 0.3);
}

TEST(DosServices, FileExistsTestsTheWholeName) {
  TestPlatform os;
  TempDir dir;
  EXPECT_FALSE(platform::FileExists(""));
  std::string deep = dir.path.string() + "/" + std::string(60, 'd');
  std::filesystem::create_directory(deep);
  std::string name = deep + "/" + std::string(40, 'f') + ".sys";
  // The cases below rest on a name longer than 79 characters, so a shorter one stops the test
  // here.
  ASSERT_GT(name.size(), 79u);
  EXPECT_FALSE(platform::FileExists(name));
  std::ofstream(name) << "x";
  EXPECT_TRUE(platform::FileExists(name));
  // Only the 79-character prefix exists: the longer name must not be taken for it.
  std::string prefix = name.substr(0, 79);
  std::ofstream(prefix) << "x";
  EXPECT_FALSE(platform::FileExists(prefix + "zzz"));
  EXPECT_FALSE(platform::FileExists(deep)) << "a directory is not a file";
}

TEST(DosServices, FlushKeyboardDropsOnlyTheKeysAlreadyWaiting) {
  TestPlatform os;
  os.keyboard.PressText("abc");
  os.keyboard.PressExtended(0x3B);
  os.keyboard.PressAt(os.clock.Seconds() + 10, "later");
  platform::FlushKeyboard(os.keyboard);
  EXPECT_FALSE(os.keyboard.KeyPending());
  EXPECT_EQ(os.keyboard.Remaining(), 1u);
  EXPECT_EQ(os.clock.slept_ms, 0);
}
