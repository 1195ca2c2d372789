#include "tessera/box.h"

#include <algorithm>
#include <string>

#include "framework/api/kit_styles.h"
#include "framework/api/visit.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// The CP437 bytes of the corners and edges.
struct Lines {
  char top_left, top_right, bottom_left, bottom_right, across, down;
};
constexpr Lines kSingle{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr Lines kDouble{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
// A terminal without ANSI has no cursor positioning, and may show nothing past ASCII.
constexpr Lines kPlainSingle{'+', '+', '+', '+', '-', '|'};
constexpr Lines kPlainDouble{'+', '+', '+', '+', '=', '|'};

void At(VisitState& visit, const std::string& text, const Box& box, int row, int column) {
  ColourWrite(visit, text,
              {.foreground = ColourNumber(box.frame), .background = ColourNumber(box.background),
               .row = static_cast<std::int16_t>(row), .column = static_cast<std::int16_t>(column)});
}

// The frame's CP437 bytes as the door's text.
std::string Frame(const std::string& cp437) { return platform::Cp437TextToUtf8(cp437); }

// Without cursor positioning the box is drawn a row a line, from where the cursor is, each row
// indented to the box's column; the cursor is left at the start of the line after it.
void DrawPlainBox(VisitState& visit, const Box& box, const Lines& l, const std::string& top) {
  const auto inner = static_cast<std::size_t>(box.width - 2);
  const std::string indent(static_cast<std::size_t>(box.column - 1), ' ');
  auto line = [&](const std::string& text) {
    ColourWrite(visit, indent + text, {.foreground = static_cast<std::int16_t>(box.frame), .background = static_cast<std::int16_t>(box.background), .new_line = true});
  };
  line(top);
  for (int row = box.row + 1; row < box.row + box.height - 1; ++row)
    line(Frame(std::string(1, l.down) + std::string(inner, ' ') + l.down));
  line(Frame(std::string(1, l.bottom_left) + std::string(inner, l.across) + l.bottom_right));
}

}  // namespace

void DrawBox(Door& door, const Box& given) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  Box box = given;
  // A taller caller's text window is taller: the box may use all of it (row 24 on 80 x 24).
  const int last_row = TextWindowRows(visit) + 1;
  box.row = std::clamp(box.row, 1, last_row - 1);
  box.column = std::clamp(box.column, 1, 79);
  box.height = std::clamp(box.height, 2, last_row - box.row + 1);
  box.width = std::clamp(box.width, 2, 80 - box.column + 1);
  const bool ansi = CallerTakesAnsi(visit);
  const Lines& l = ansi ? (box.double_line ? kDouble : kSingle) : (box.double_line ? kPlainDouble : kPlainSingle);
  const auto inner = static_cast<std::size_t>(box.width - 2);
  // The title is the door's UTF-8 between the frame's pieces, centred by the cells it takes.
  std::string title;
  if (!box.title.empty() && inner >= 3)
    title = " " + std::string(platform::FirstCharacters(box.title, inner - 2)) + " ";
  const std::size_t width = std::min(TextCells(visit, title), inner);
  const std::size_t before = (inner - width) / 2;
  const std::string top = Frame(std::string(1, l.top_left) + std::string(before, l.across)) + title +
                          Frame(std::string(inner - width - before, l.across) + l.top_right);
  if (!ansi) return DrawPlainBox(visit, box, l, top);
  At(visit, top, box, box.row, box.column);
  for (int row = box.row + 1; row < box.row + box.height - 1; ++row) {
    if (box.fill)
      At(visit, Frame(std::string(1, l.down) + std::string(inner, ' ') + l.down), box, row, box.column);
    else {
      At(visit, Frame(std::string(1, l.down)), box, row, box.column);
      At(visit, Frame(std::string(1, l.down)), box, row, box.column + box.width - 1);
    }
  }
  At(visit, Frame(std::string(1, l.bottom_left) + std::string(inner, l.across) + l.bottom_right), box,
     box.row + box.height - 1, box.column);
  At(visit, "", box, box.row + 1, box.column + 1);
}

}  // namespace tessera
