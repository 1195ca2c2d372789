/*
 * Asks for one key and waits until it is in the wanted set or the question ends without an answer.
 * HotKey runs the loop around PromptedInput, and YesNo builds on it, turning each outcome into a
 * bool. Waiting node lines are dealt with before the prompt is written.
 */
#include "tessera/keys.h"

#include <cctype>
#include <string>

#include "framework/api/kit_styles.h"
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

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
}  // namespace

char HotKey(Door& door, std::string_view keys, const Question& q) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  VisitState& record = detail::DoorAccess::Of(door).state;
  detail::QuestionLimit limit(record, q.timeout_seconds);
  ShowNodeLinesBeforePrompt(visit);
  // One key, never echoed here: only a key in the set is shown, below.
  Prompt prompt = PromptOf(q);
  prompt.max_length = 1;
  prompt.return_when_full = true;
  prompt.timeout_seconds = limit.Seconds();
  prompt.echo = false;
  // A wrong key asks again with no text and no position, so the question is not written twice.
  for (;; prompt.text.clear(), prompt.row = prompt.column = 0) {
    // A key not in the set leaves the line as it is: no echo, no line break.
    record.console.SkipInputNewline = true;
    const auto [ending, text] = PromptedInput(visit, prompt);
    // The flag belongs to the console, not to this question: left on, it would affect later input
    // too.
    record.console.SkipInputNewline = false;
    if (ending == InputEnding::TimedOut || ending == InputEnding::SysopKey) {
      detail::NewLines(visit, 1);
      return '\0';
    }
    // Enter counts as '\r', so it is accepted when the set holds '\r', as YesNo's does, and
    // ignored otherwise.
    const char typed = ending == InputEnding::Enter || text.empty() ? '\r' : text[0];
    for (char key : keys) {
      // Letter case is ignored but the set's own spelling is returned: 'y' against "YN\r" gives
      // 'Y', so YesNo need test capitals alone.
      if (key != typed && Upper(key) != Upper(typed)) continue;
      if (q.echo && key != '\r')
        ColourWrite(visit, std::string(1, key),
                    {.foreground = ColourNumber(q.echo_colour), .background = ColourNumber(q.echo_background)});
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
  // Enter, a timeout and the sysop's key all end here.
  return default_yes;
}

void PressEnterToContinue(Door& door) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ShowNodeLinesBeforePrompt(visit);
  PressEnter(visit);
}

}  // namespace tessera
