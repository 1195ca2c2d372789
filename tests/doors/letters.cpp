// A test door for the caller's letters: it writes a line of UTF-8 text, says the caller's name
// as CallerName and Caller().name give it, then asks for lines until an empty one and says
// each answer's bytes in hex, numbered, so a test can read them exactly whatever the caller's encoding.
#include <cstdio>
#include <string>

#include <tessera/tessera.h>

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

void Letters(tessera::Door& door) {
  tessera::DetectTerminal(door);
  tessera::Clear(door);
  tessera::Write(door, "Caf\u00E9 \u2014 ok", {.row = 2, .column = 1});
  tessera::Write(door, "name " + Hex(tessera::CallerName(door)) + " " + Hex(tessera::Caller(door).name), {.row = 3, .column = 1});
  tessera::LogActivity(door, "came by");
  for (int n = 1;; ++n) {
    const tessera::Answer answer =
        tessera::Ask(door, {.prompt = "> ", .row = 10, .column = 1, .max_length = 40, .return_when_full = false});
    tessera::Write(door, "answer " + std::to_string(n) + " " + Hex(answer.text) + " end", {.row = 12, .column = 1});
    if (answer.text.empty()) break;
    tessera::Write(door, std::string(60, ' '), {.row = 10, .column = 1, .new_line = false});
  }
  tessera::EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv, {.name = "Letters", .version = "v1.0", .data_name = "letters"}, Letters);
}
