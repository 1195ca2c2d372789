/*
 * Checks that control bytes come out as visible \x escapes, so text from outside cannot steer a
 * terminal or forge a line.
 */
#include "platform/terminal/control_text.h"

#include <gtest/gtest.h>

// The tests reach the framework's internals.
using namespace tessera;

namespace {

TEST(EscapeControls, ShowsEveryControlAsAnEscapeAndKeepsTheRest) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // A backslash is doubled, so typed "\x1b" stays distinct from a real ESC; bytes from 0x80 up
  // pass unchanged.
  const Case cases[] = {
      {"Plain Name", "Plain Name"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {"vt100\r\nTessera: forged", "vt100\\x0d\\x0aTessera: forged"},
      {"tab\there", "tab\\x09here"},
      {"del\x7f", "del\\x7f"},
      {"back\\x1b", "back\\\\x1b"},
      {"Caf\xc3\xa9 \x82", "Caf\xc3\xa9 \x82"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::EscapeControls(c.in), c.out) << c.in;
}

}  // namespace
