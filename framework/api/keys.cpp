#include "tessera/keys.h"

#include <cctype>
#include <string>

#include "framework/api/question_limit.h"
#include "framework/api/visit.h"
#include "framework/console/node_lines.h"
#include "framework/console/prompted_input.h"
#include "framework/console/screen_file.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {
std::int16_t N(Colour c) { return static_cast<std::int16_t>(c); }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
}  // namespace

char HotKey(Door& door, std::string_view keys, const Question& q) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  VisitState& record = detail::DoorAccess::Of(door).state;
  detail::QuestionLimit limit(record, q.timeout_seconds);
  const std::string& prompt = q.prompt;
  ShowNodeLinesBeforePrompt(visit);
  for (bool first = true;; first = false) {
    // A key not in the set leaves the line as it is: no echo, no line break.
    record.console.SkipInputNewline = true;
    const InputEnding ending =
        PromptedInput(visit, 1, limit.Seconds(), N(q.echo_colour), N(q.echo_background), 1, first ? prompt : std::string(),
                      N(q.prompt_colour), N(q.prompt_background), first ? q.row : std::int16_t{0},
                      first ? q.column : std::int16_t{0}, 0);
    record.console.SkipInputNewline = false;
    if (ending == InputEnding::TimedOut || ending == InputEnding::SysopKey) {
      detail::NewLines(visit, 1);
      return '\0';
    }
    const char typed = ending == InputEnding::Enter || record.console.InputLine.empty() ? '\r' : record.console.InputLine[0];
    for (char key : keys) {
      if (key != typed && Upper(key) != Upper(typed)) continue;
      if (q.echo && key != '\r')
        ColourWrite(visit, std::string(1, key), N(q.echo_colour), N(q.echo_background), 0, 0, 0, 0, 0, 0, 0, 0);
      detail::NewLines(visit, 1);
      return key;
    }
  }
}

bool YesNo(Door& door, std::string_view prompt, bool default_yes, std::int32_t timeout_seconds) {
  Question question;
  question.prompt = std::string(prompt) + (default_yes ? " (Y/n)? " : " (y/N)? ");
  question.prompt_colour = Colour::White;
  question.timeout_seconds = timeout_seconds;
  const char key = HotKey(door, "YN\r", question);
  if (key == 'Y') return true;
  if (key == 'N') return false;
  return default_yes;
}

void PressEnterToContinue(Door& door) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ShowNodeLinesBeforePrompt(visit);
  PressEnter(visit);
}

}  // namespace tessera
