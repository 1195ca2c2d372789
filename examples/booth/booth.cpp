// Last callers and a voting booth: who called last, a one-line comment, a vote with its results
// as bars, and the history of comments a screenful at a time. Every node shares the files.
#include <algorithm>
#include <string>
#include <vector>

#include <tessera/tessera.h>

using tessera::Colour;

namespace {

constexpr const char* kCallers = "CALLERS.DAT";    // "name|minutes left", newest last
constexpr const char* kComments = "COMMENTS.DAT";  // "name|comment"
constexpr const char* kVotes = "VOTES.DAT";        // "name|choice"
// Booth trims the file to this many lines as each caller comes in, so LastCallers can print
// whatever it reads.
constexpr std::size_t kLastCallers = 10;

struct Choice {
  char key;
  const char* text;
};
// The key is what VOTES.DAT stores and what Results counts by, so changing a key cuts the votes
// already cast for it loose, while the text can be reworded freely. 'Q' is taken by the menu in
// Vote.
constexpr Choice kChoices[] = {{'1', "Keep the BBS open all night"}, {'2', "More doors"}, {'3', "Café ☺ corner"}};

// Only the first bar splits: "Ann|this|that" gives "Ann" for 0 and "this|that" for 1, so a comment
// may hold bars of its own. A line without a bar is all name, and its second field is empty.
std::string Field(const std::string& line, int which) {
  const std::size_t bar = line.find('|');
  if (bar == std::string::npos) return which == 0 ? line : std::string();
  return which == 0 ? line.substr(0, bar) : line.substr(bar + 1);
}

// A box of height 3 from row 1 has its edges on rows 1 and 3, which leaves row 2 for the text.
void Title(tessera::Door& door, const std::string& text) {
  tessera::Clear(door);
  tessera::DrawBox(door, {.row = 1, .column = 20, .height = 3, .width = 40, .title = "Voting Booth"});
  tessera::Write(door, text, {.foreground = Colour::Yellow, .row = 2, .centre = true});
  tessera::NewLines(door, 2);
}

// Title clears the screen for whatever comes next, so each page waits here to be read first.
void Pause(tessera::Door& door) {
  tessera::HotKey(door, "\r", {.prompt = "Press Enter to go on", .prompt_colour = Colour::DarkGrey});
}

void LastCallers(tessera::Door& door) {
  Title(door, "The last callers");
  for (const std::string& line : tessera::ReadDataLines(door, kCallers))
    tessera::Print(door, {.foreground = Colour::LightCyan, .new_line = true}, "{:<30} {} minutes left",
                   Field(line, 0), Field(line, 1));
  tessera::NewLines(door);
  Pause(door);
}

void Comment(tessera::Door& door) {
  Title(door, "Leave a comment");
  const tessera::Answer answer = tessera::Ask(
      door, {.prompt = "> ", .prompt_colour = Colour::LightGreen, .max_length = 60, .return_when_full = false});
  // No answer, or a bare Enter, goes back to the menu with nothing stored or logged.
  if (!answer.Given() || answer.text.empty()) return;
  const std::string line = tessera::CallerName(door) + "|" + answer.text;
  // The line is added to the list the update hands in, not to one read earlier, so lines from
  // other nodes are kept.
  tessera::UpdateDataLines(door, kComments, [&](std::vector<std::string>& lines) { lines.push_back(line); });
  tessera::LogActivity(door, "left a comment");
  tessera::Write(door, "Thank you: your comment is in the history.", Colour::LightGreen);
  Pause(door);
}

// Reads the file afresh, so a vote that Vote has just stored is already counted.
void Results(tessera::Door& door) {
  const std::vector<std::string> votes = tessera::ReadDataLines(door, kVotes);
  tessera::Print(door, {.foreground = Colour::White, .new_line = true}, "{} votes so far:", votes.size());
  for (const Choice& choice : kChoices) {
    // A stored key that matches no choice adds to the total above but to no bar.
    const auto count = std::count_if(votes.begin(), votes.end(), [&](const std::string& line) {
      return Field(line, 1) == std::string(1, choice.key);
    });
    // All the votes together would make a bar of 40. Multiplying before dividing keeps the
    // fraction: 3 of 7 votes give 120 / 7 = 17 marks, where 3 / 7 first would give 0. With no
    // votes the division is skipped, as it would be by zero.
    const std::size_t width = votes.empty() ? 0 : static_cast<std::size_t>(count) * 40 / votes.size();
    // Padding to 28 cells starts the bars in one column; a choice with a longer text would push
    // its own bar to the right.
    tessera::Print(door, Colour::LightGrey, "{} {:<28} ", choice.key, choice.text);
    tessera::Print(door, Colour::LightRed, "{}", std::string(width, '#'));
    tessera::Print(door, {.foreground = Colour::White, .new_line = true}, " {}", count);
  }
}

void Vote(tessera::Door& door) {
  Title(door, "Cast your vote");
  tessera::Menu menu{.title = "What should the sysop do next?"};
  for (const Choice& choice : kChoices) menu.items.push_back({choice.key, choice.text});
  menu.items.push_back({'Q', "Not now"});
  const char key = tessera::ShowMenu(door, menu);
  // A menu that ends without a key is treated as "Not now": nothing is stored, but the results are
  // still shown.
  if (key != 'Q' && key != '\0') {
    const std::string name = tessera::CallerName(door);
    bool changed = false;
    tessera::UpdateDataLines(door, kVotes, [&](std::vector<std::string>& lines) {
      // One vote a caller: a second one replaces the first.
      const auto old = std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return Field(l, 0) == name; });
      // Compared before the erase, which invalidates the iterator. The flag outlives the callback
      // because the log line below needs it.
      changed = old != lines.end();
      lines.erase(old, lines.end());
      lines.push_back(name + "|" + key);
    });
    tessera::LogActivity(door, std::string(changed ? "changed their vote to " : "voted ") + key);
  }
  tessera::NewLines(door);
  Results(door);
  tessera::NewLines(door);
  Pause(door);
}

void History(tessera::Door& door) {
  Title(door, "What callers said");
  tessera::Pager pager(door, Colour::LightCyan);
  // When the pager's Line returns false the listing stops and the menu comes back at once, without
  // the closing pause.
  for (const std::string& line : tessera::ReadDataLines(door, kComments))
    if (!pager.Line(Field(line, 0) + ": " + Field(line, 1))) return;
  Pause(door);
}

void Booth(tessera::Door& door) {
  tessera::DetectTerminal(door);
  // A copy taken once on arrival: its minutes go into the callers file, while the welcome line
  // asks MinutesLeft again each time round.
  const tessera::CallerView caller = tessera::Caller(door);
  tessera::UpdateDataLines(door, kCallers, [&](std::vector<std::string>& lines) {
    lines.push_back(caller.name + "|" + std::to_string(caller.minutes_left));
    // With 10 lines stored the new one makes 11, and the oldest is dropped. The size test is
    // needed because with fewer than 10 lines the end of the range would lie before the beginning.
    if (lines.size() > kLastCallers) lines.erase(lines.begin(), lines.end() - kLastCallers);
  });
  tessera::LogActivity(door, "came in");
  // The loop has no way out of its own: the visit ends through EndVisit, and a "no" to the
  // question brings the menu back.
  for (;;) {
    Title(door, "Last Callers & Voting Booth");
    tessera::Print(door, {.foreground = Colour::White, .new_line = true},
                   "Welcome, {}: {} minutes left. Node {}, screen {} x {}.", caller.name, tessera::MinutesLeft(door),
                   caller.node, caller.screen.columns, caller.screen.rows);
    tessera::NewLines(door);
    const char key = tessera::ShowMenu(door, {.items = {{'L', "Last callers"},
                                                        {'C', "Leave a comment"},
                                                        {'V', "Vote"},
                                                        {'H', "History of comments"},
                                                        {'G', "Goodbye"}}});
    // Any key but these four lands in the last branch, so 'G' needs no test of its own.
    if (key == 'L') LastCallers(door);
    else if (key == 'C') Comment(door);
    else if (key == 'V') Vote(door);
    else if (key == 'H') History(door);
    else if (tessera::YesNo(door, "Leave the booth", true)) tessera::EndVisit(door, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv,
                          {.name = "Last Callers & Voting Booth", .version = "v1.0", .command = "booth",
                           .release = "1.0.0",
                           .more_usage = "\nThe booth keeps CALLERS.DAT, COMMENTS.DAT and VOTES.DAT beside CONFIG.\n",
                           .status_title = "Last Callers & Voting Booth v1.0"},
                          Booth);
}
