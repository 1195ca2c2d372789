// A one-liner wall: the caller reads the last lines callers left and may add one of their own.
#include <fstream>
#include <string>
#include <vector>

#include <tessera/tessera.h>

using tessera::Colour;

namespace {

constexpr const char* kWallFile = "ONELINER.TXT";
constexpr std::size_t kShown = 10;

// Reads the whole file and keeps its end: of 12 lines the first two are dropped. A file that
// cannot be opened gives an empty wall.
std::vector<std::string> ReadWall() {
  std::vector<std::string> lines;
  std::ifstream in(kWallFile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() > kShown) lines.erase(lines.begin(), lines.end() - kShown);
  return lines;
}

void ShowWall(tessera::Door& door) {
  tessera::Clear(door);
  tessera::Write(door, "The One-Liner Wall", {.foreground = Colour::Yellow, .row = 1, .centre = true});
  tessera::NewLines(door);
  for (const std::string& line : ReadWall()) tessera::Write(door, line, Colour::LightCyan);
  tessera::NewLines(door);
}

// Printable ASCII only: the wall is shared by every caller's terminal.
std::string Printable(std::string text) {
  // Works byte by byte, so a character stored in two bytes becomes two spaces. Bytes above 127 are
  // caught whether char is signed or not, by one comparison or the other.
  for (char& c : text)
    if (c < ' ' || c > '~') c = ' ';
  return text;
}

void Wall(tessera::Door& door) {
  tessera::DetectTerminal(door);
  ShowWall(door);
  std::string answer =
      tessera::Ask(door, {.prompt = "Add a line to the wall (Y/N)? ", .prompt_colour = Colour::White}).text;
  tessera::NewLines(door);
  // Anything but a single y or Y counts as no and goes straight to the farewell.
  if (answer == "y" || answer == "Y") {
    std::string line = tessera::Ask(door, {.prompt = "> ", .prompt_colour = Colour::LightGreen, .max_length = 60,
                                            .return_when_full = false})
                           .text;
    line = Printable(line);
    if (!line.empty()) {
      // The temporary stream is closed at the end of this statement, so the new line is in the
      // file before ShowWall reads it again.
      std::ofstream(kWallFile, std::ios::app) << tessera::CallerName(door) << ": " << line << "\n";
      ShowWall(door);
    }
  }
  tessera::Write(door, "Thanks for stopping by!", {.foreground = Colour::LightMagenta, .centre = true});
  tessera::EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv, {.name = "One-Liners", .version = "v1.0"}, Wall);
}
