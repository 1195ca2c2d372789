/*
 * Draws a menu and returns the key chosen from it. The loop that prints the items also collects
 * their keys, and that string becomes the set HotKey accepts.
 */
#include "tessera/menu.h"

#include <string>

#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/output.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

char ShowMenu(Door& door, const Menu& menu) {
  if (!menu.title.empty()) {
    Write(door, menu.title, menu.title_colour);
    NewLines(door);
  }
  std::string keys;
  for (const MenuItem& item : menu.items) {
    keys += item.key;
    WriteInline(door, std::string(" [") + item.key + "] ", menu.key_colour);
    Write(door, item.text, menu.text_colour);
  }
  NewLines(door);
  Question question;
  question.prompt = menu.prompt;
  question.prompt_colour = menu.prompt_colour;
  question.timeout_seconds = menu.timeout_seconds;
  // The result is '\0' when the question timed out or the sysop's key ended it.
  return HotKey(door, keys, question);
}

}  // namespace tessera
