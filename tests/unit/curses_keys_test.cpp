// The keys curses reports for the sysop's terminal, as the PC key codes the framework reads.
#include "platform/console/curses_keys.h"

// Must come before curses.h, which tests it while being read to decide whether to declare its
// wide-character part.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using tessera::platform::DecodeCursesKey;

// Two bytes, a NUL and the scan code. The NUL is built by count because a plain "\0" literal would
// convert to an empty string.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Several codes may share a key: 127, 8 and KEY_BACKSPACE all give "\b". Codes without a PC key
// here, such as F11, the mouse or 0, give an empty string.
TEST(CursesKeys, KeypadCodesGiveThePcKeys) {
  struct Case { int code; std::string key; };
  const Case cases[] = {
      {KEY_F(1), Ext(0x3B)}, {KEY_F(2), Ext(0x3C)}, {KEY_F(3), Ext(0x3D)}, {KEY_F(4), Ext(0x3E)},
      {KEY_F(5), Ext(0x3F)}, {KEY_F(6), Ext(0x40)}, {KEY_F(7), Ext(0x41)}, {KEY_F(8), Ext(0x42)},
      {KEY_F(9), Ext(0x43)}, {KEY_F(10), Ext(0x44)}, {KEY_F(11), ""}, {KEY_F(12), ""},
      {KEY_HOME, Ext(0x47)}, {KEY_UP, Ext(0x48)}, {KEY_PPAGE, Ext(0x49)}, {KEY_LEFT, Ext(0x4B)},
      {KEY_RIGHT, Ext(0x4D)}, {KEY_END, Ext(0x4F)}, {KEY_DOWN, Ext(0x50)}, {KEY_NPAGE, Ext(0x51)},
      {KEY_IC, Ext(0x52)}, {KEY_DC, Ext(0x53)},
      {KEY_BACKSPACE, "\b"}, {127, "\b"}, {8, "\b"},
      {KEY_ENTER, "\r"}, {10, "\r"}, {13, "\r"},
      {27, "\x1b"}, {'y', "y"}, {KEY_MOUSE, ""}, {KEY_BTAB, ""}, {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeCursesKey(c.code), c.key) << "code " << c.code;
}

}  // namespace
