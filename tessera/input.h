// Reading the caller's (and the sysop's) keys into one answer, with the session guard running.
#pragma once

#include <cstdint>
#include <string>

#include "tessera/colours.h"
#include "tessera/door.h"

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

// The answer typed, "-1" when the time limit passed first. In answers longer than one key the
// caller edits as terminals expect: Backspace (BS or DEL), Left, Right, Home, End, Delete,
// Ctrl-U (clear) and Ctrl-W (erase a word); at a one-key answer keys that are no character
// (arrows, function keys, Esc) are ignored.
std::string Ask(Door& door, const Question& question);

// The caller's screen, as the telnet client or the terminal reported it (80 x 24 when neither
// did, and in a local run). It follows the telnet client's reports when the caller resizes.
// The framework draws for 80 x 24 whatever it is; a door may use more.
struct ScreenSize {
  int rows = 24;
  int columns = 80;
};
ScreenSize CallerScreen(const Door& door);

// A caller whose screen is smaller than 80 x 24 is told so in one line, at the cursor; nothing
// is written otherwise. Call it once, after the first clear and before the first screen.
void WarnIfScreenTooSmall(Door& door);

}  // namespace tessera
