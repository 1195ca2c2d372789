#include "framework/core/time_of_day.h"

#include <gtest/gtest.h>

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

// A span that crosses midnight counts on from the day's end; the same time is no time at all.
TEST(TimeOfDay, SpansAcrossMidnight) {
  const struct {
    std::int32_t earlier, later, seconds;
  } seconds[] = {{100, 160, 60}, {500, 500, 0}, {86399, 0, 1}, {86000, 400, 800}, {1, 0, 86399}};
  for (const auto& c : seconds) EXPECT_EQ(SecondsBetween(c.earlier, c.later), c.seconds) << c.earlier << " " << c.later;
  const struct {
    int earlier, later, minutes;
  } minutes[] = {{600, 645, 45}, {720, 720, 0}, {1439, 0, 1}, {1430, 10, 20}, {1, 0, 1439}};
  for (const auto& c : minutes) EXPECT_EQ(MinutesBetween(c.earlier, c.later), c.minutes) << c.earlier << " " << c.later;
}
