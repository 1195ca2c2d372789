// A one-liner wall: the caller reads the last lines callers left and may add one of their own.
#include <string>
#include <vector>

#include <tessera/tessera.h>

using tessera::Colour;

namespace {

constexpr const char* kWallFile = "ONELINER.TXT";
constexpr std::size_t kShown = 10;

// The wall lives beside the door's configuration file, read and added to through the kit's data
// files: opened safely, shared by every node under a lock, never left half-written.
std::vector<std::string> ReadWall(tessera::Door& door) {
  std::vector<std::string> lines = tessera::ReadDataLines(door, kWallFile);
  if (lines.size() > kShown) lines.erase(lines.begin(), lines.end() - kShown);
  return lines;
}

void ShowWall(tessera::Door& door) {
  tessera::Clear(door);
  tessera::Write(door, "The One-Liner Wall", {.foreground = Colour::Yellow, .row = 1, .centre = true});
  tessera::NewLines(door);
  for (const std::string& line : ReadWall(door)) tessera::Write(door, line, Colour::LightCyan);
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
  if (answer == "y" || answer == "Y") {
    std::string line = tessera::Ask(door, {.prompt = "> ", .prompt_colour = Colour::LightGreen, .max_length = 60,
                                            .return_when_full = false})
                           .text;
    line = Printable(line);
    if (!line.empty()) {
      const std::string entry = tessera::CallerName(door) + ": " + line;
      tessera::UpdateDataLines(door, kWallFile, [&entry](std::vector<std::string>& wall) { wall.push_back(entry); });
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
