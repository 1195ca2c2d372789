#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/api/question_limit.h"
#include "framework/api/text_encoding.h"
#include "framework/api/visit.h"
#include "framework/console/prompted_input.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"
#include "tessera/input.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

namespace {

Ending EndingOf(InputEnding ending) {
  switch (ending) {
    case InputEnding::Enter: return Ending::Enter;
    case InputEnding::Full: return Ending::Full;
    case InputEnding::TimedOut: return Ending::TimedOut;
    case InputEnding::SysopKey: break;
  }
  return Ending::Sysop;
}

}  // namespace

Answer Ask(Door& door, const Question& q) {
  SessionRecord& Session = detail::DoorAccess::Of(door).record;
  auto n = [](Colour c) { return static_cast<std::int16_t>(c); };
  InputEnding ending;
  {
    detail::QuestionLimit limit(Session, q.timeout_seconds);
    ending = PromptedInput(q.max_length, limit.Seconds(), n(q.echo_colour), n(q.echo_background), q.return_when_full ? 1 : 0,
                           detail::ToCp437(q.prompt), n(q.prompt_colour), n(q.prompt_background), q.row, q.column,
                           q.echo ? 1 : 0);
  }
  Answer answer{.text = detail::FromCp437(Session.InputLine), .ending = EndingOf(ending)};
  // Enter and a full answer have had their line break; the others get the same one.
  if (!answer.Given()) {
    answer.text.clear();
    detail::NewLines(1);
  }
  return answer;
}

ScreenSize CallerScreen(const Door& door) {
  const SessionRecord& Session = detail::DoorAccess::Of(door).record;
  if (Session.LocalMode != 0) return {};
  return {Session.CallerRows, Session.CallerCols};
}

void WarnIfScreenTooSmall(Door& door) {
  SessionRecord& Session = detail::DoorAccess::Of(door).record;
  if (Session.LocalMode != 0 || (Session.CallerRows >= 24 && Session.CallerCols >= 80)) return;
  // CP437 has no multiplication sign; a UTF-8 caller gets the real one, sent as it stands.
  const bool utf8 = Session.Utf8Caller == kOn;
  const std::string times = utf8 ? " \u00D7 " : " x ";
  const std::string line = "This door is drawn for 80" + times + "24; your screen is " +
                           std::to_string(Session.CallerCols) + times + std::to_string(Session.CallerRows) + ".";
  const std::string colour = Session.AnsiMode == kOn ? MakeColourSequences(15, 0).Whole() : std::string();
  Session.Utf8Caller = kOff;
  SendToCaller(colour + line + Session.CrLf);
  Session.Utf8Caller = utf8 ? kOn : kOff;
  if (Session.CursorRow < 23) ++Session.CursorRow;
  Session.CursorCol = 1;
}

}  // namespace tessera
