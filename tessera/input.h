// Reading the caller's (and the sysop's) keys into one answer, with the session guard running.
#pragma once

#include <cstdint>
#include <string>

#include "tessera/colours.h"
#include "tessera/door.h"

namespace tessera {

struct Question {
  std::string prompt{};
  Colour prompt_colour = Colour::Yellow;
  Colour prompt_background = Colour::Black;
  std::int16_t row = 0, column = 0;  // where the prompt goes; 0: where the cursor is
  std::int16_t max_length = 1;
  bool return_when_full = true;      // answer as soon as max_length characters are typed
  // 0: the door's own inactivity limit (DoorInfo::inactivity_seconds) holds, and a caller silent
  // that long is sent back to the BBS with "Keyboard timeout". More than 0: the question's own
  // limit; when it passes first the answer ends TimedOut and the door goes on.
  std::int32_t timeout_seconds = 0;
  bool echo = true;
  Colour echo_colour = Colour::White;
  Colour echo_background = Colour::Black;
  // Every character the caller's encoding carries is taken; true takes ASCII only, and a letter
  // beyond it is dropped as if never typed (a question whose answers are the letters A to H).
  bool ascii_only = false;
};

// How an answer ended.
enum class Ending {
  Enter,     // the caller (or the sysop) pressed Enter
  Full,      // max_length characters were typed and return_when_full is set
  TimedOut,  // the question's own timeout_seconds passed first; text is empty
  Sysop,     // the sysop's key took the line (a chat ended with Esc); text is empty
};

struct Answer {
  // What was typed, as UTF-8 whatever the caller's encoding: a UTF-8 caller's characters as
  // they are, a CP437 caller's bytes 80h-FFh as the letters they show.
  std::string text{};
  Ending ending = Ending::Enter;
  // True for an answer the caller gave (Enter or Full), whatever its text: "-1" is a typed "-1".
  bool Given() const { return ending == Ending::Enter || ending == Ending::Full; }
};

// Asks and waits for the answer, the session guard running meanwhile (carrier, time left, the
// sysop's keys). However it ends, the line ends: the cursor is at the start of the next line.
// Carrier loss and the time limit never come back here: the visit ends. max_length counts
// characters, not bytes. In answers longer than one key the caller edits as terminals expect,
// by whole characters: Backspace (BS or DEL), Left, Right, Home, End, Delete, Ctrl-U (clear)
// and Ctrl-W (erase a word); at a one-key answer keys that are no character (arrows, function
// keys, Esc) are ignored. Bytes that are no character in the caller's encoding are dropped.
// The prompt takes the colour markers.
Answer Ask(Door& door, const Question& question);

// The caller's screen, as the line (a terminal's window size), the telnet client or the terminal's
// cursor report gave it (80 x 24 when none did, and in a local run). It follows the caller's
// resizes as the line or the telnet client reports them. The framework's own screens are drawn
// for 80 x 24; a door may place text on any row the caller has: on a caller taller than 24 rows
// the text window is all of them but the last, which is kept for scrolling, as row 24 is on 24.
struct ScreenSize {
  int rows = 24;
  int columns = 80;
};
ScreenSize CallerScreen(const Door& door);

// A caller whose screen is smaller than 80 x 24 is told so in one line, at the cursor, and has a
// few seconds to read it (a key goes on at once); the screen is then cleared. Nothing is written
// otherwise. Call it once, after the first clear and before the first screen.
void WarnIfScreenTooSmall(Door& door);

}  // namespace tessera
