#include "framework/console/prompted_input.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "framework/console/line_editor.h"
#include "framework/console/node_lines.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/lifecycle/wake_schedule.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "framework/output/status_line.h"

namespace tessera::detail {

namespace {

// The status line is drawn again once every half minute.
void RefreshStatusLine(VisitState& visit, bool& refresh_latch) {
  std::int32_t now = SecondsOfDay(visit.WallClock());
  if (now % 30 == 0) {
    if (!refresh_latch) UpdateStatusLine(visit);
    refresh_latch = true;
  } else {
    refresh_latch = false;
  }
}

std::string NextCallerKey(VisitState& visit) {
  std::string caller_key;
  if (!visit.caller.LocalMode) {
    caller_key = ReadCallerKey(visit);
    AnswerCarrierLossEvent(visit);
    if (visit.setup.UseFossil && caller_key == "*") caller_key.clear();
  }
  return caller_key;
}

}  // namespace

std::uint16_t MakeKeyCode(const std::string& key) {
  std::string padded = key + std::string(2, '\0');
  return static_cast<std::uint16_t>(static_cast<unsigned char>(padded[0]) |
                                    (static_cast<unsigned char>(padded[1]) << 8));
}

namespace {

InputEnding WaitForAnswer(VisitState& visit, const Prompt& prompt) {
  visit.Console().ShowCursor(true);
  visit.clock.LastActivityTime = SteadySeconds(visit.WallClock());
  // Moves on by the time the sysop holds the caller in a chat or the shell, which is not the
  // caller's time to answer in.
  std::int32_t entry_time = visit.clock.LastActivityTime;
  const std::int32_t time_limit = std::abs(prompt.timeout_seconds);
  bool refresh_latch = false;
  LineEditor editor(visit, prompt);

  for (;;) {
    GuardSession(visit, visit.clock.LastActivityTime);
    RefreshStatusLine(visit, refresh_latch);
    EndWhenNobodyIsLeft(visit);

    const std::string caller_key = NextCallerKey(visit);
    std::string local_key = visit.LocalKeyboard().ReadKey();
    const bool idle_pass = caller_key.empty() && local_key.empty();

    if (const std::optional<InputEnding> ending = editor.Take(caller_key, local_key)) return *ending;

    if (!local_key.empty()) {
      visit.clock.LastActivityTime = SteadySeconds(visit.WallClock());
      visit.console.KeyCode = MakeKeyCode(local_key);
      const std::int32_t key_time = SteadySeconds(visit.WallClock());
      if (visit.hooks.sysop_key && visit.hooks.sysop_key(visit, visit.console.KeyCode)) return InputEnding::SysopKey;  // Esc ends a chat line
      entry_time += SteadySecondsSince(visit.WallClock(), key_time);
    }

    if (prompt.timeout_seconds != 0 && SteadySecondsSince(visit.WallClock(), entry_time) > time_limit) {
      visit.console.InputLine = "-1";
      return InputEnding::TimedOut;
    }

    // Nothing came: sleep until a key or a byte arrives or the next second at which a limit or
    // the status line is due, so every limit counted in seconds is still checked on time. An Esc
    // the caller typed is told from the start of a sequence once a short while has passed.
    if (idle_pass) {
      // A line from another node reaches a caller who has typed nothing yet.
      if (editor.Untouched() && ShowNodeLinesAtPrompt(visit, prompt)) {
        editor.PromptRedrawn();
        continue;
      }
      std::int64_t wait_ms = MillisecondsUntilDue(visit, {entry_time, prompt.timeout_seconds != 0 ? time_limit : 0,
                                                   visit.Console().Output().Attached()});
      if (const std::int64_t settles = CallerKeySettlesIn(visit); settles >= 0) wait_ms = std::min(wait_ms, settles + 1);
      FlushCallerOutput(visit);
      visit.Kit().WaitForInput(visit.LocalKeyboard(), static_cast<int>(wait_ms));
    }
  }
}

}  // namespace

PromptAnswer PromptedInput(VisitState& visit, const Prompt& prompt) {
  const InputEnding ending = WaitForAnswer(visit, prompt);
  return {ending, visit.console.InputLine};
}

}  // namespace tessera::detail
