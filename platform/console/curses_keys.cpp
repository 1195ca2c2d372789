/*
 * Maps one ncurses key code to the framework's key string: special keys go through Extended,
 * remaining codes below 80h through the shared byte decoder.
 */
#include "platform/console/curses_keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/terminal/key_decoder.h"

namespace tessera::platform {

std::string DecodeCursesKey(int code) {
  using namespace pc_key;
  // KEY_F(3) becomes kF1 + 2; KEY_F(11) and above miss this range and end as an empty string.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(static_cast<char>(kF1 + code - KEY_F(1)));
  switch (code) {
    case KEY_UP: return Extended(kUp);
    case KEY_DOWN: return Extended(kDown);
    case KEY_LEFT: return Extended(kLeft);
    case KEY_RIGHT: return Extended(kRight);
    case KEY_HOME: case KEY_A1: case KEY_FIND: return Extended(kHome);
    case KEY_END: case KEY_C1: case KEY_SELECT: return Extended(kEnd);
    case KEY_PPAGE: case KEY_A3: return Extended(kPgUp);
    case KEY_NPAGE: case KEY_C3: return Extended(kPgDn);
    case KEY_IC: return Extended(kIns);
    case KEY_DC: return Extended(kDel);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    default: break;
  }
  // Negative codes and unmatched ones from 80h up skip the decoder.
  if (code >= 0 && code < 0x80) return DecodeKeyBytes(std::string(1, static_cast<char>(code)), true).key;
  return {};
}

}  // namespace tessera::platform
