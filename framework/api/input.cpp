#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/api/kit_styles.h"
#include "framework/api/question_limit.h"
#include "framework/api/visit.h"
#include "framework/console/node_lines.h"
#include "framework/console/prompted_input.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "tessera/input.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

namespace {

constexpr std::int32_t kSmallScreenNoticeSeconds = 5;

Ending EndingOf(InputEnding ending) {
  switch (ending) {
    case InputEnding::Enter: return Ending::Enter;
    case InputEnding::Full: return Ending::Full;
    case InputEnding::TimedOut: return Ending::TimedOut;
    // There is no default label, so a compiler can point out an ending added later; the sysop's
    // key leaves the switch for the return below.
    case InputEnding::SysopKey: break;
  }
  return Ending::Sysop;
}

}  // namespace

Answer Ask(Door& door, const Question& q) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ShowNodeLinesBeforePrompt(visit);
  PromptAnswer typed;
  {
    detail::QuestionLimit limit(visit, q.timeout_seconds);
    Prompt prompt = PromptOf(q);
    prompt.timeout_seconds = limit.Seconds();
    typed = PromptedInput(visit, prompt);
  }
  Answer answer{.text = std::move(typed.text), .ending = EndingOf(typed.ending)};
  // Enter and a full answer have had their line break; the others get the same one.
  if (!answer.Given()) {
    answer.text.clear();
    detail::NewLines(visit, 1);
  }
  return answer;
}

ScreenSize CallerScreen(const Door& door) {
  const VisitState& visit = detail::DoorAccess::Of(door).state;
  if (visit.caller.LocalMode) return {};
  return {visit.console.CallerRows, visit.console.CallerCols};
}

void WarnIfScreenTooSmall(Door& door) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  if (visit.caller.LocalMode || (visit.console.CallerRows >= 24 && visit.console.CallerCols >= 80)) return;
  // A CP437 caller gets the sign's nearest form, "x".
  const std::string times = " \u00D7 ";
  const std::string line = "This door is drawn for 80" + times + "24; your screen is " +
                           std::to_string(visit.console.CallerCols) + times + std::to_string(visit.console.CallerRows) + ".";
  const std::string colour = visit.caller.AnsiMode ? MakeColourSequences(visit, 15, 0).Whole() : std::string();
  SendToCaller(visit, colour + line + visit.console.CrLf);
  if (visit.console.CursorRow < 23) ++visit.console.CursorRow;
  visit.console.CursorCol = 1;
  // The first screen would scroll the notice away at once: the caller gets a few seconds to read
  // it (a key goes on sooner), and the screen then starts again from the top, where it would have.
  Ask(door, {.max_length = 1, .timeout_seconds = kSmallScreenNoticeSeconds, .echo = false});
  ClearScreen(visit, 0);
}

}  // namespace tessera
