#include "tessera/pager.h"

#include <algorithm>
#include <string>

#include "framework/api/kit_styles.h"
#include "framework/api/screen_lookup.h"
#include "platform/terminal/caller_encoding.h"
#include "framework/api/visit.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/linux/files.h"
#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/output.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;

// What is above the cursor is on the screen already and counts towards the first screenful.
Pager::Pager(Door& door, Colour colour)
    : door_(door), colour_(colour), rows_used_(std::max(0, detail::DoorAccess::Of(door).state.console.CursorRow - 1)) {}

bool Pager::Room(std::size_t length) {
  if (stopped_) return false;
  const ScreenSize screen = CallerScreen(door_);
  const int width = screen.columns > 0 ? screen.columns : 80;
  // A screenful is the text window less the prompt's row: one line more and the first would
  // scroll away before the caller is asked.
  const int page = TextWindowRows(detail::DoorAccess::Of(door_).state) - 1;
  // A line exactly as wide as the screen leaves the cursor at its end, and the line break moves
  // it down one row, not two.
  const int rows = length == 0 ? 1 : static_cast<int>((length + width - 1) / width);
  if (!non_stop_ && rows_used_ > 0 && rows_used_ + rows > page) {
    Question question;
    question.prompt = "More (Y/n/=)? ";
    question.prompt_colour = Colour::White;
    question.echo = false;
    const char key = HotKey(door_, "YN=\r", question);
    if (key == 'N' || key == '\0') {
      stopped_ = true;
      return false;
    }
    if (key == '=') non_stop_ = true;
    rows_used_ = 0;
  }
  rows_used_ += rows;
  return true;
}

bool Pager::RawLine(std::string_view cp437) { return Line(platform::Cp437TextToUtf8(cp437)); }

bool Pager::Line(std::string_view text) {
  if (!Room(platform::CharacterCount(text))) return false;
  ColourWrite(detail::DoorAccess::Of(door_).state, std::string(text), {.foreground = static_cast<std::int16_t>(colour_), .new_line = true});
  return true;
}

bool Page(Door& door, const std::vector<std::string>& lines, Colour colour) {
  Pager pager(door, colour);
  for (const std::string& line : lines)
    if (!pager.Line(line)) return false;
  return true;
}

bool ShowPagedScreen(Door& door, const std::string& name) {
  const platform::RegularFile& file = OpenScreen(detail::DoorAccess::Of(door), name);
  if (!file.valid()) {
    Write(door, "File not found!");
    return true;
  }
  std::string bytes;
  char buffer[4096];
  while (const std::size_t got = platform::ReadSome(file.fd, buffer, sizeof buffer)) bytes.append(buffer, got);
  // A DOS text file may end in Ctrl-Z; nothing after it is text.
  if (const std::size_t end = bytes.find('\x1a'); end != std::string::npos) bytes.resize(end);
  Pager pager(door);
  for (const std::string& line : platform::SplitLines(bytes).lines)
    if (!pager.RawLine(line)) return false;
  return true;
}

}  // namespace tessera
