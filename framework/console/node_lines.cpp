/*
 * Runs the Show callback for waiting node lines at two moments: before a prompt is written, and
 * while one stands unanswered. Both go through the same test and the same Showing flag.
 */
#include "framework/console/node_lines.h"

#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"

namespace tessera::detail {
namespace {

bool Due(const VisitState& visit) { return visit.nodes.Waiting > 0 && visit.nodes.Show && !visit.nodes.Showing; }

void Show(VisitState& visit) {
  // While this is set Due is false, so a prompt asked from inside the callback can't start it
  // again. The destructor clears it even if the callback throws.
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

bool ShowNodeLinesAtPrompt(VisitState& visit, const Prompt& prompt) {
  if (!Due(visit) || prompt.text.empty() || prompt.row != 0) return false;
  if (visit.caller.AnsiMode) {
    const std::int16_t row = visit.console.CursorRow;
    ClearToEol(visit, row, 1, 0);
    ColourWrite(visit, "", {.foreground = 0, .row = row, .column = 1});
  } else {
    // A plain terminal cannot take the prompt back: the lines go below it.
    NewLines(visit, 1);
  }
  Show(visit);
  // No row is given, so the prompt lands where the lines left the cursor.
  ColourWrite(visit, prompt.text, {.foreground = prompt.foreground, .background = prompt.background, .markers = true});
  return true;
}

}  // namespace tessera::detail
