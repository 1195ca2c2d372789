#include "framework/console/prompted_input.h"
#include "framework/core/session_record.h"
#include "tessera/input.h"

namespace tessera {

std::string Ask(const Question& q) {
  auto n = [](Colour c) { return static_cast<std::int16_t>(c); };
  PromptedInput(q.max_length, q.timeout_seconds, n(q.echo_colour), n(q.echo_background), q.return_when_full ? 1 : 0,
                q.prompt, n(q.prompt_colour), n(q.prompt_background), q.row, q.column, q.echo ? 1 : 0);
  return Session.InputLine;
}

}  // namespace tessera
