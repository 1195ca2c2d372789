// A door's life: RunDoor owns start-up, the error trap, shutdown and the exit code, so a door
// is its body and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

namespace detail {
struct Visit;
struct DoorAccess;
}  // namespace detail

struct DoorInfo {
  std::string name{};              // "Thank you for using <name>" at the farewell
  std::string version{};
  std::int16_t inactivity_seconds = 300;  // a silent caller is sent back after this long
  // Screen files are looked up in the current directory, then beside the program (screens/),
  // then in <prefix>/share/<data_name>/screens, then in installed_screens (where the install of
  // the prefix the door was built for put them, found wherever the program is copied), then in
  // source_screens (a build tree's copy).
  std::string data_name{};
  std::string source_screens{};
  std::string installed_screens{};
  // The command's own name: it starts the door's lines on standard error, names it in the system
  // log and in --help and --version. Empty: data_name, else the program file's name.
  std::string command{};
  // What --version gives after the command and the name ("oneliners (One-Liners) 1.2.0"); empty:
  // version.
  std::string release{};
  // --help's text; empty: the kit's summary of the command line every door takes.
  std::string usage{};
  // The screen files the door shows: --check says where each would be read from.
  std::vector<std::string> screens{};
  // The door's own lines for --help, printed under the kit's summary (when usage is empty), e.g.
  // its settings file or its own environment variables.
  std::string more_usage{};
  // The middle of the sysop's status row 24, between the caller's name and the minutes used
  // (UTF-8, cut before the minutes); the kit's own fields stay around it. Empty: the name
  // followed straight by the version ("Harrumphv1.0"). SetStatusText changes it as the door goes.
  std::string status_title{};
};

// The visit under way: made by RunDoor for one caller and handed to the door's body, which passes
// it on to every call of the kit. It is the visit's own, so it is neither copied nor moved.
class Door {
 public:
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  ~Door() = default;

 private:
  friend struct detail::DoorAccess;
  explicit Door(detail::Visit& visit) : visit_(&visit) {}
  detail::Visit* visit_;
};

// Runs a door from main: `return tessera::RunDoor(argc, argv, info, body);`. The body runs once
// the caller is connected and the drop file read; when it returns, the visit ends the usual way
// (drop file written back, caller handed back). Any run-time error ends the door through the
// error trap. The result is the process's exit status: 0 for a visit that ran to an end, 1 for a
// failure (the error trap, or a start that could not be made), 2 for a command line it cannot
// parse. RunDoor answers --help, --version and --check CONFIG [words] (a dry run) itself.
int RunDoor(int argc, char** argv, const DoorInfo& info, const std::function<void(Door&)>& body);

// The caller's name as the drop file gives it ("SYSOP" in a local run), in UTF-8: a name that is
// valid UTF-8 is taken as it is, any other as CP437. Caller().name, the status line, --watch and
// the logs show this same form.
std::string CallerName(const Door& door);

// Never return: the visit ends here. EndVisit writes the drop file back (farewell lines first
// when asked); LeaveAsIs hands the caller back with the host's drop file untouched.
[[noreturn]] void EndVisit(Door& door, bool farewell = false);
[[noreturn]] void LeaveAsIs(Door& door);
// Ends the visit as a failure of the door's own: message on the sysop's screen, on standard error
// (unless that is the caller's line), in the system log and in TESSRA.ERR; the drop file is left
// as the host wrote it and the process exits with status. An exception that escapes the body
// ends the same way, with its text and status 1.
[[noreturn]] void EndWithError(Door& door, const std::string& message, int status = 1);

// The door's own text in the middle of the sysop's status row 24 from now on ("Booth 1.0: voting"),
// drawn at once; "" puts DoorInfo's status_title back.
void SetStatusText(Door& door, std::string_view text);

// Where a screen file is read from (DoorInfo's search order); the name itself when nowhere.
std::string FindScreen(const Door& door, const std::string& name);

}  // namespace tessera
