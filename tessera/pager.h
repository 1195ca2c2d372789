// Text longer than a screen, a screenful at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessera/colours.h"
#include "tessera/door.h"

namespace tessera {

// Writes lines and, once a screenful is on the screen (the rows above the cursor when the pager
// began count towards the first), asks "More (Y/n/=)?": Y or Enter the next screenful, N stops,
// "=" goes on to the end without asking again. A screenful is the caller's real height less the
// row the text window keeps below it and the prompt's row (CallerScreen): 24 rows gives 22 lines
// a page, 50 gives 48, and every line is on the screen when the caller is asked. A line longer
// than the width counts for the rows it takes. The prompt stays as a line of its own, the answer after it. A silent
// caller is sent back by the door's inactivity limit, as at any question.
class Pager {
 public:
  explicit Pager(Door& door, Colour colour = Colour::LightGrey);
  // One line of UTF-8 text. False once the caller has said N: the rest is not shown.
  bool Line(std::string_view text);
  // The same for a line already in the caller's code page (CP437), such as a screen file's.
  bool RawLine(std::string_view cp437);
  bool Stopped() const { return stopped_; }

 private:
  bool Room(std::size_t length);
  Door& door_;
  Colour colour_;
  int rows_used_ = 0;
  bool stopped_ = false;
  bool non_stop_ = false;
};

// Every line through one Pager; false when the caller stopped it.
bool Page(Door& door, const std::vector<std::string>& lines, Colour colour = Colour::LightGrey);

// A text screen file (found as ShowScreen finds it) shown through the pager, its bytes as the
// file has them (CP437). "File not found!" when it is nowhere. False when the caller stopped it.
bool ShowPagedScreen(Door& door, const std::string& name);

}  // namespace tessera
