// A hot-key menu: a title, one line per item, one key to choose.
#pragma once

#include <string>
#include <vector>

#include "tessera/colours.h"
#include "tessera/door.h"

namespace tessera {

struct MenuItem {
  char key = '\0';   // the key that picks it: a letter (either case) or a digit
  std::string text{};  // UTF-8
};

struct Menu {
  std::string title{};  // UTF-8; none when empty
  std::vector<MenuItem> items{};
  std::string prompt = "Your choice: ";
  Colour title_colour = Colour::Yellow;
  Colour key_colour = Colour::LightCyan;
  Colour text_colour = Colour::LightGrey;
  Colour prompt_colour = Colour::White;
  std::int32_t timeout_seconds = 0;  // 0: the door's inactivity limit
};

// Draws the menu where the cursor is ("[K] text" a line, then the prompt) and waits for one of
// its keys. Gives the item's key as written in the menu, '\0' after the menu's own time-out.
char ShowMenu(Door& door, const Menu& menu);

}  // namespace tessera
