#include "framework/api/kit_styles.h"
#include "framework/api/screen_lookup.h"
#include "framework/api/visit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/lifecycle/terminal_detect.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/console/screen_file.h"
#include "tessera/door.h"
#include "tessera/output.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

void Write(Door& door, std::string_view text, const TextStyle& style) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ColourWrite(visit, std::string(text), StyleOf(style));
}

void NewLines(Door& door, int count) { detail::NewLines(detail::DoorAccess::Of(door).state, static_cast<std::int16_t>(count)); }

void Clear(Door& door, Colour background) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ClearScreen(visit, ColourNumber(background));
}

void ShowScreen(Door& door, const std::string& name, bool continue_prompt, bool abortable) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  ShowScreenFile(visit, OpenScreen(detail::DoorAccess::Of(door), TrimBlanks(name)), continue_prompt, abortable);
}

void DetectTerminal(Door& door) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  FlushInput(visit, PendingKeys::Both);
  ClearScreen(visit, 0);
  detail::DetectTerminal(visit);
}

bool CallerHasAnsi(const Door& door) { return detail::DoorAccess::Of(door).state.caller.AnsiMode; }

void FlushKeys(Door& door) { FlushInput(detail::DoorAccess::Of(door).state, PendingKeys::Both); }

}  // namespace tessera
