#include "door/harrumph.h"

#include <string>

#include "tessera/tessera.h"

namespace door {

std::vector<std::string> Screens() {
  std::vector<std::string> names{"HRRMPH.ANS"};
  for (char answer = 'A'; answer <= 'H'; ++answer) names.push_back(std::string("ANSWER") + answer + ".ANS");
  return names;
}


using tessera::Colour;

void Complaints(tessera::Door& visit) {
  tessera::DetectTerminal(visit);
  if (!tessera::CallerHasAnsi(visit)) {
    tessera::Write(visit, "ANSI is required.", {.foreground = Colour::LightBlue, .row = 10, .column = 40, .centre = true,
                                         .new_line = false, .beep = true});
    tessera::EndVisit(visit);
  }
  tessera::Clear(visit);
  tessera::FlushKeys(visit);
  tessera::WarnIfScreenTooSmall(visit);
  tessera::ShowScreen(visit, "HRRMPH.ANS");
  // Four minutes to name a complaint; a caller who lets them pass goes back with nothing changed.
  // The answers are the letters A to H: a letter beyond ASCII is no answer and is not taken.
  std::string answer = tessera::Ask(visit, {.prompt = "What is your complaint?", .prompt_colour = Colour::LightMagenta,
                                            .row = 3, .column = 23, .timeout_seconds = 240,
                                            .echo_colour = Colour::LightMagenta, .ascii_only = true})
                           .text;
  for (char& c : answer)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (answer.size() == 1 && answer[0] >= 'A' && answer[0] <= 'H') {
    tessera::Clear(visit);
    tessera::ShowScreen(visit, "ANSWER" + answer + ".ANS", true);
    tessera::Clear(visit);
    tessera::EndVisit(visit);
  }
  // Any other answer ends the visit at once, and the drop file stays as the host wrote it.
  tessera::LeaveAsIs(visit);
}

}  // namespace door
