#include "framework/lifecycle/wake_schedule.h"

#include <algorithm>

#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"

namespace tessera::detail {

namespace {

constexpr std::int32_t kStatusRefreshSeconds = 30;
// An inactivity limit below a minute is taken as the default five, as the guard does.
constexpr std::int32_t kShortestInactivity = 60, kDefaultInactivity = 300;

struct Window {
  std::int32_t first, last;
};
constexpr Window kRefreshWindows[] = {{50, 55}, {110, 115}};

// Seconds from now until the idle count `idle` reaches `due` (0 when it has).
std::int32_t Until(std::int32_t idle, std::int32_t due) { return std::max(due - idle, 0); }

}  // namespace

bool InPortRefreshWindow(std::int32_t idle_seconds) {
  return std::any_of(std::begin(kRefreshWindows), std::end(kRefreshWindows),
                     [idle_seconds](Window w) { return idle_seconds >= w.first && idle_seconds <= w.last; });
}

int MillisecondsUntilDue(VisitState& visit, const PromptTimes& prompt) {
  const std::int32_t now = SecondsOfDay();
  // The pass that runs now has seen this second; nothing is due sooner than the next one.
  std::int32_t seconds = kStatusRefreshSeconds - now % kStatusRefreshSeconds;
  if (prompt.console_drawn) seconds = 1;

  const std::int32_t idle = SteadySecondsSince(visit.clock.LastActivityTime);
  const std::int32_t limit =
      visit.clock.InactivityTimeout < kShortestInactivity ? kDefaultInactivity : visit.clock.InactivityTimeout;
  seconds = std::min(seconds, Until(idle, limit + 1));
  if (!visit.caller.LocalMode || visit.caller.BaudText != "LOCAL") {
    for (const Window w : kRefreshWindows) {
      if (idle < w.first) seconds = std::min(seconds, w.first - idle);
      else if (idle <= w.last) seconds = 1;
    }
  }
  if (prompt.answer_limit != 0)
    seconds = std::min(seconds, Until(SteadySecondsSince(prompt.answer_start), prompt.answer_limit + 1));

  seconds = std::max(seconds, 1);
  return (seconds - 1) * 1000 + WallClock().MillisecondsToNextSecond();
}

}  // namespace tessera::detail
