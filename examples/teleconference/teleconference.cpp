// A teleconference: callers on the door's nodes talk to each other. What one types goes to every
// other node at once; "/who" says who is in, "/to N text" speaks to one node, "/q" leaves.
#include <string>
#include <string_view>
#include <vector>

#include <tessera/tessera.h>

using tessera::Colour;

namespace {

// A line from another node, as the conference shows it: the speaker's name and node, then what
// they said. Lines that start with "*" are the conference's own notices (who came, who left).
void Heard(tessera::Door& door, const tessera::NodeLine& line) {
  if (line.text.rfind("* ", 0) == 0) {
    tessera::Print(door, {.foreground = Colour::DarkGrey, .new_line = true}, "* {} (node {}) {}", line.caller, line.node,
                   line.text.substr(2));
    return;
  }
  tessera::Print(door, Colour::LightGreen, "{} (node {}): ", line.caller, line.node);
  tessera::Write(door, line.text, Colour::White);
}

void Help(tessera::Door& door) {
  tessera::Write(door, "Type a line and press Enter: every caller in the conference sees it.", Colour::LightGrey);
  tessera::Write(door, "  /who        who is in the conference, and what they are doing", Colour::LightGrey);
  tessera::Write(door, "  /to N text  a line to node N alone", Colour::LightGrey);
  tessera::Write(door, "  /q          leave the conference", Colour::LightGrey);
}

void Who(tessera::Door& door) {
  tessera::Write(door, "Node  Caller                          Minutes  Doing", Colour::Yellow);
  const std::vector<tessera::NodeInfo> nodes = tessera::DoorNodes(door);
  // The sysop's status row says how many are in, as of the last look.
  tessera::SetStatusText(door, tessera::Format("Teleconference: {} in", nodes.size()));
  for (const tessera::NodeInfo& node : nodes)
    tessera::Print(door, {.foreground = node.this_node ? Colour::White : Colour::LightCyan, .new_line = true},
                   "{:>4}  {:<30}  {:>7}  {}{}", node.node, node.caller, node.minutes_left, node.doing,
                   node.this_node ? " (you)" : "");
}

// "/to N text": the line to node N alone.
void ToOne(tessera::Door& door, std::string_view rest) {
  const std::size_t space = rest.find(' ');
  int node = 0;
  for (char c : rest.substr(0, space)) node = c >= '0' && c <= '9' && node < 10000 ? node * 10 + (c - '0') : -1;
  if (space == std::string_view::npos || node <= 0) {
    tessera::Write(door, "Say it as: /to 2 hello there", Colour::LightRed);
    return;
  }
  if (tessera::SendLine(door, node, rest.substr(space + 1)) == 0)
    tessera::Print(door, {.foreground = Colour::LightRed, .new_line = true}, "Nobody is on node {}.", node);
}

void Say(tessera::Door& door, std::string_view text) {
  if (tessera::SendLine(door, 0, text) == 0)
    tessera::Write(door, "Nobody else is here yet: your line went unheard.", Colour::DarkGrey);
}

void Conference(tessera::Door& door) {
  tessera::DetectTerminal(door);
  tessera::OnNodeLine(door, Heard);
  tessera::SetDoing(door, "in the conference");
  tessera::Write(door, "Teleconference", {.foreground = Colour::Yellow, .centre = true});
  tessera::NewLines(door);
  Help(door);
  tessera::NewLines(door);
  Who(door);
  tessera::SendLine(door, 0, "* has joined the conference");
  tessera::LogActivity(door, "joined the conference");
  for (;;) {
    const tessera::Answer answer = tessera::Ask(
        door, {.prompt = "> ", .prompt_colour = Colour::LightGreen, .max_length = 70, .return_when_full = false});
    const std::string& text = answer.text;
    if (!answer.Given() || text.empty()) continue;
    if (text == "/who") {
      Who(door);
    } else if (text.rfind("/to ", 0) == 0) {
      ToOne(door, std::string_view(text).substr(4));
    } else if (text == "/q" || text == "/quit") {
      if (!tessera::YesNo(door, "Leave the conference", true)) continue;
      tessera::SendLine(door, 0, "* has left the conference");
      tessera::LogActivity(door, "left the conference");
      tessera::EndVisit(door, true);
    } else if (text[0] == '/') {
      Help(door);
    } else {
      Say(door, text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv,
                          {.name = "Teleconference", .version = "1.0", .command = "teleconference", .release = "1.0.0"},
                          Conference);
}
