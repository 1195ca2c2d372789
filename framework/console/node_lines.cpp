#include "framework/console/node_lines.h"

#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"

namespace tessera::detail {
namespace {

bool Due(const VisitState& visit) { return visit.nodes.Waiting > 0 && visit.nodes.Show && !visit.nodes.Showing; }

void Show(VisitState& visit) {
  visit.nodes.Showing = true;
  struct Done {
    VisitState& visit;
    ~Done() { visit.nodes.Showing = false; }
  } done{visit};
  visit.nodes.Show();
}

}  // namespace

void ShowNodeLinesBeforePrompt(VisitState& visit) {
  if (!Due(visit)) return;
  if (visit.console.CursorCol > 1) NewLines(visit, 1);
  Show(visit);
}

bool ShowNodeLinesAtPrompt(VisitState& visit, const std::string& prompt, std::int16_t prompt_row,
                           std::int16_t foreground, std::int16_t background) {
  if (!Due(visit) || prompt.empty() || prompt_row != 0) return false;
  if (visit.caller.AnsiMode) {
    const std::int16_t row = visit.console.CursorRow;
    ClearToEol(visit, row, 1, 0);
    ColourWrite(visit, "", 0, 0, 0, 0, row, 1, 0, 0, 0, 0);
  } else {
    // A plain terminal cannot take the prompt back: the lines go below it.
    NewLines(visit, 1);
  }
  Show(visit);
  ColourWrite(visit, prompt, foreground, background, 0, 0, 0, 0, 0, 0, 0, 1);
  return true;
}

}  // namespace tessera::detail
