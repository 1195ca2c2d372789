// A frame drawn with the PC's line characters.
#pragma once

#include <string>

#include "tessera/colours.h"
#include "tessera/door.h"

namespace tessera {

struct Box {
  int row = 1, column = 1;      // the top left corner, 1-based
  int height = 3, width = 20;   // the frame included; at least 2 by 2
  std::string title{};            // UTF-8, centred in the top edge; none when empty
  Colour frame = Colour::LightCyan;
  Colour background = Colour::Black;
  bool double_line = false;     // ═ ║ rather than ─ │
  bool fill = true;             // the inside blanked in the background colour
};

// Draws the box (ANSI callers: it is placed by cursor positioning) and leaves the cursor inside
// its top left corner. A UTF-8 caller gets the same lines in UTF-8. Cut at the 80 x 24 screen.
// A caller without ANSI (Caller(door).ansi false) gets it in ASCII (+ - | and = for a double
// line), a row a line from the cursor, indented to its column, the cursor left below it.
void DrawBox(Door& door, const Box& box);

}  // namespace tessera
