// What a Door stands for inside the kit: the state of the visit under way.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/session_record.h"
#include "tessera/door.h"
#include "tessera/nodes.h"

namespace tessera::detail {

// Where the door's screens are looked for after the current directory, as RunDoor was told:
// beside the program, under its prefix's share/<data_name>/screens, where its install put them,
// then a build tree's copy; and the screens the door shows, looked up together at the first.
struct ScreenSearch {
  std::string program_path;  // argv[0], for when /proc/self/exe cannot say
  std::string data_name;
  std::string source_screens;
  std::string installed_screens;
  std::vector<std::string> door_screens;
};

// This node as the door's other nodes see it, and the lines they sent it.
struct NodeBoard {
  std::string doing;
  std::deque<NodeLine> waiting;
  std::function<void(Door&, const NodeLine&)> hook;  // empty: the kit shows the lines
};

// Made by RunDoor for one caller and owned there: every part of the visit's state lives here.
struct Visit {
  VisitState state;
  ScreenSearch screens;
  NodeBoard nodes;
  std::string status_title;  // DoorInfo's, in CP437: what SetStatusText("") puts back
};

// Whether the caller's terminal takes ANSI as the kit sees it: the drop file's word (its graphics
// line) until DetectTerminal has asked the terminal itself.
inline bool CallerTakesAnsi(const VisitState& visit) {
  return visit.caller.AnsiMode || (!visit.console.TerminalDetected && visit.caller.GraphicsCapable);
}

// The kit's way in to the visit a Door stands for, and the one place a Door is made.
struct DoorAccess {
  static Visit& Of(Door& door) { return *door.visit_; }
  static const Visit& Of(const Door& door) { return *door.visit_; }
  static Door Make(Visit& visit) { return Door(visit); }
};

}  // namespace tessera::detail
