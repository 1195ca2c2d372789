// Reading the caller's (and the sysop's) keys into one answer, with the session guard running.
#pragma once

#include <cstdint>
#include <string>

#include "tessera/colours.h"

namespace tessera {

struct Question {
  std::string prompt;
  Colour prompt_colour = Colour::Yellow;
  Colour prompt_background = Colour::Black;
  std::int16_t row = 0, column = 0;  // where the prompt goes; 0: where the cursor is
  std::int16_t max_length = 1;
  bool return_when_full = true;      // answer as soon as max_length characters are typed
  std::int32_t timeout_seconds = 240;
  bool echo = true;
  Colour echo_colour = Colour::White;
  Colour echo_background = Colour::Black;
};

// The answer typed, "-1" when the time limit passed first.
std::string Ask(const Question& question);

}  // namespace tessera
