#include "tessera/box.h"

#include <algorithm>
#include <string>

#include "platform/terminal/caller_encoding.h"
#include "framework/api/visit.h"
#include "framework/output/colour_write.h"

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

void At(VisitState& visit, const std::string& text, const Box& box, int row, int column) {
  ColourWrite(visit, text, static_cast<std::int16_t>(box.frame), static_cast<std::int16_t>(box.background), 0, 0,
              static_cast<std::int16_t>(row), static_cast<std::int16_t>(column), 0, 0, 0, 0);
}

// The frame's CP437 bytes as the door's text.
std::string Frame(const std::string& cp437) { return platform::Cp437TextToUtf8(cp437); }

}  // namespace

void DrawBox(Door& door, const Box& given) {
  VisitState& visit = detail::DoorAccess::Of(door).state;
  Box box = given;
  box.row = std::clamp(box.row, 1, 23);
  box.column = std::clamp(box.column, 1, 79);
  box.height = std::clamp(box.height, 2, 24 - box.row + 1);
  box.width = std::clamp(box.width, 2, 80 - box.column + 1);
  const Lines& l = box.double_line ? kDouble : kSingle;
  const auto inner = static_cast<std::size_t>(box.width - 2);
  std::string title;
  if (!box.title.empty() && inner >= 3)
    title = " " + std::string(platform::FirstCharacters(box.title, inner - 2)) + " ";
  const std::size_t width = platform::CharacterCount(title);
  const std::size_t before = (inner - width) / 2;
  At(visit,
     Frame(std::string(1, l.top_left) + std::string(before, l.across)) + title +
         Frame(std::string(inner - width - before, l.across) + l.top_right),
     box, box.row, box.column);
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
