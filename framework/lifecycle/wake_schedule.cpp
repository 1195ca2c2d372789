#include "framework/lifecycle/wake_schedule.h"

#include <algorithm>

#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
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

// The passes run as the wall clock's second turns, while the idle time and the answer limit count
// the steady clock's seconds, which turn at another moment of the wall clock's second. A count due
// at a later second is waited for until the first turn of the wall clock's second at which it has
// been reached: a wake at the turn before would find it one short and only sleep again.
class Turns {
 public:
  explicit Turns(platform::Clock& clock)
      : to_wall_(clock.MillisecondsToNextSecond()),
        to_steady_(1000 - static_cast<int>(clock.SteadyMilliseconds() % 1000)) {}

  // Milliseconds to the turn `seconds` turns of the wall clock's second from now (the next is 1).
  std::int64_t Wall(std::int32_t seconds) const { return (std::max(seconds, 1) - 1) * 1000LL + to_wall_; }

  // Milliseconds to the first turn of the wall clock's second at which a steady count that stands
  // at `count` has reached `due`; the next turn when it has already.
  std::int64_t Steady(std::int32_t count, std::int32_t due) const {
    if (due <= count) return to_wall_;
    const std::int64_t reached = (due - count - 1) * 1000LL + to_steady_;
    // The two clocks are read a moment apart: a count that turns within that of the wall clock's
    // turn is taken to have turned with it, as it always was.
    const std::int64_t after = reached - to_wall_ - kReadingApartMs;
    return after <= 0 ? to_wall_ : to_wall_ + (after + 999) / 1000 * 1000;
  }

 private:
  static constexpr std::int64_t kReadingApartMs = 2;
  int to_wall_, to_steady_;
};

bool PortRefreshes(VisitState& visit) {
  return (!visit.caller.LocalMode || visit.caller.BaudText != "LOCAL") && visit.Kit().ReopenRefreshesPort();
}

}  // namespace

bool InPortRefreshWindow(std::int32_t idle_seconds) {
  return std::any_of(std::begin(kRefreshWindows), std::end(kRefreshWindows),
                     [idle_seconds](Window w) { return idle_seconds >= w.first && idle_seconds <= w.last; });
}

bool PortRefreshDue(VisitState& visit, std::int32_t idle_seconds) {
  return PortRefreshes(visit) && InPortRefreshWindow(idle_seconds);
}

int MillisecondsUntilDue(VisitState& visit, const PromptTimes& prompt) {
  const std::int32_t now = SecondsOfDay(visit.WallClock());
  const Turns turns(visit.WallClock());
  // The pass that runs now has seen this second; nothing is due sooner than the next one.
  std::int32_t seconds = kStatusRefreshSeconds - now % kStatusRefreshSeconds;
  if (prompt.console_drawn) seconds = 1;

  const std::int32_t idle = SteadySecondsSince(visit.WallClock(), visit.clock.LastActivityTime);
  const std::int32_t limit =
      visit.clock.InactivityTimeout < kShortestInactivity ? kDefaultInactivity : visit.clock.InactivityTimeout;
  std::int64_t wait = turns.Steady(idle, limit + 1);
  if (PortRefreshes(visit)) {
    for (const Window w : kRefreshWindows) {
      if (idle < w.first) wait = std::min(wait, turns.Steady(idle, w.first));
      else if (idle <= w.last) seconds = 1;
    }
  }
  if (prompt.answer_limit != 0)
    wait = std::min(wait, turns.Steady(SteadySecondsSince(visit.WallClock(), prompt.answer_start), prompt.answer_limit + 1));
  return static_cast<int>(std::min(wait, turns.Wall(seconds)));
}

}  // namespace tessera::detail
