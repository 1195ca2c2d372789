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
  // An ANSI caller's menu has a bar on one item: Up and Down (Home, End) move it, Enter picks
  // the item under it. false: the plain list for every caller.
  bool light_bar = true;
  Colour bar_colour = Colour::Cyan;       // the bar's background
  Colour bar_text_colour = Colour::Black;
  std::size_t first_on_bar = 0;  // the item the bar starts on
};

// Draws the menu where the cursor is ("[K] text" a line, then the prompt) and waits for one of
// its keys. Gives the item's key as written in the menu, '\0' after the menu's own time-out.
// An ANSI caller also moves the bar and picks with Enter; a caller without ANSI, or a menu
// taller than the caller's screen, gets the list alone.
char ShowMenu(Door& door, const Menu& menu);

}  // namespace tessera
