// A test door that prints 40 numbered lines without clearing, so a test can see how the text
// window scrolls on the caller's screen and the sysop's console; a key ends the visit.
#include <cstdio>

#include <tessera/tessera.h>

namespace {

void Lines(tessera::Door& door) {
  tessera::DetectTerminal(door);
  tessera::Clear(door);  // once, as doors start; the lines then scroll the window
  for (int n = 1; n <= 40; ++n) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %02d", n);
    // The last line keeps the cursor on its row, so all 23 rows of the window hold a line.
    tessera::Write(door, line, {.foreground = tessera::Colour::LightGrey, .new_line = n < 40});
  }
  tessera::Ask(door, {.prompt = "", .echo = false});
  tessera::EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv, {.name = "Numbered Lines", .version = "v1.0"}, Lines);
}
