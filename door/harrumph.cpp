#include "door/harrumph.h"

#include <filesystem>

#include "framework/console/prompted_input.h"
#include "framework/core/door_exit.h"
#include "framework/core/end_door.h"
#include "framework/core/session_record.h"
#include "framework/core/start_door.h"
#include "framework/core/terminal_detect.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/output/screen_file.h"
#include "platform/files.h"

#ifndef TESSERA_SOURCE_SCREENS
#define TESSERA_SOURCE_SCREENS ""
#endif

namespace door {

std::string ScreenPath(const std::string& name, const std::string& program_path) {
  if (platform::FileExists(name)) return name;
  namespace fs = std::filesystem;
  std::error_code error;
  // Where the program really lives, however it was started.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) program = fs::canonical(fs::path(program_path), error);
  std::vector<fs::path> places;
  if (!error) {
    places.push_back(program.parent_path() / "screens");
    places.push_back(program.parent_path().parent_path() / "share" / "hrrmph" / "screens");
  }
  places.emplace_back(TESSERA_SOURCE_SCREENS);
  for (const auto& place : places) {
    if (place.empty()) continue;
    fs::path candidate = place / name;
    if (platform::FileExists(candidate.string())) return candidate.string();
  }
  return name;  // not anywhere: the door shows "File not found!" and goes on
}

void Run(const std::vector<std::string>& arguments, const std::string& program_path) {
  Session.ProgramName = "Harrumph";
  Session.ProgramVersion = "v1.0";
  Session.InactivityTimeout = 300;

  StartDoor(arguments);
  FlushInput(0);
  ClearScreen(0);
  DetectTerminal();
  if (Session.AnsiMode == 0) {
    ColourWrite("ANSI is required.", 9, 0, 0, 1, 10, 40, 0, 1, 0, 0);
    EndDoor("N");
  }
  // The configuration file was read whole at start-up; there is nothing left open to close.
  ClearScreen(0);
  FlushInput(0);
  ShowScreenFile(ScreenPath("HRRMPH.ANS", program_path), 0, 1);
  PromptedInput(1, 240, 13, 0, 1, "What is your complaint?", 13, 0, 3, 23, 1);

  std::string answer = Session.InputLine;
  for (char& c : answer)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  for (const char* letter : kLetters) {
    if (answer == letter) {
      ClearScreen(0);
      ShowScreenFile(ScreenPath(std::string("ANSWER") + letter + ".ANS", program_path), 1, 1);
      ClearScreen(0);
      EndDoor("N");
    }
  }
  // Any other answer ends the visit at once, and the drop file stays as the host wrote it.
  throw DoorExit{0};
}

}  // namespace door
