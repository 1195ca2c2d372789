// A test door that prints 40 numbered lines without clearing, so a test can see how the text
// window scrolls on the caller's screen and the sysop's console. Then keys: "s" writes the size
// CallerScreen gives, "p" pages 100 numbered lines from a cleared screen, "w" writes on row 30;
// any other key ends the visit.
#include <cstdio>
#include <string>
#include <vector>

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
  for (;;) {
    const std::string answer = tessera::Ask(door, {.prompt = "", .echo = false}).text;
    const char key = answer.size() == 1 ? answer[0] : '\0';
    if (key == 's') {
      const tessera::ScreenSize size = tessera::CallerScreen(door);
      tessera::Write(door, "Screen " + std::to_string(size.columns) + " x " + std::to_string(size.rows));
    } else if (key == 'p') {
      std::vector<std::string> lines;
      for (int n = 1; n <= 100; ++n) lines.push_back("Paged " + std::to_string(n));
      tessera::Clear(door);
      tessera::Page(door, lines);
      tessera::Write(door, "Paged to the end");
    } else if (key == 'w') {
      tessera::Write(door, "Row 30 here", {.row = 30, .column = 1});
    } else {
      break;
    }
  }
  tessera::EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv, {.name = "Numbered Lines", .version = "v1.0"}, Lines);
}
