/*
 * Shows a menu and returns the key of the item picked, or NUL when the wait ends without a pick.
 * ShowMenu chooses between two forms: a bar moved with the arrow keys, for an ANSI caller whose
 * screen holds the menu, and a plain list that leaves the asking to HotKey. LightBar draws the
 * items once, works out their rows from where the prompt landed, and from then on redraws just the
 * two lines a move changes.
 */
#include "tessera/menu.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "framework/api/question_limit.h"
#include "framework/api/visit.h"
#include "framework/console/node_lines.h"
#include "framework/console/prompted_input.h"
#include "framework/output/output_primitives.h"
#include "platform/terminal/key_decoder.h"
#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/output.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// These are compared with the whole answer, not with its first character.
const std::string kUp = platform::pc_key::Extended(platform::pc_key::kUp),
                  kDown = platform::pc_key::Extended(platform::pc_key::kDown),
                  kHome = platform::pc_key::Extended(platform::pc_key::kHome),
                  kEnd = platform::pc_key::Extended(platform::pc_key::kEnd);

// One item's line: its key and text, and on the bar the whole line in the bar's colours, as
// wide as the widest item so the bar is one block.
void DrawItem(Door& door, const Menu& menu, std::size_t index, bool on_bar, std::int16_t row, std::size_t width) {
  const MenuItem& item = menu.items[index];
  const std::string key = std::string(" [") + item.key + "] ";
  // The padding is counted in screen cells, since a UTF-8 text can have more bytes than cells. An
  // item of 5 cells in a width of 8 gets 3 spaces, then the closing one.
  const std::size_t length = TextCells(DoorAccess::Of(door).state, item.text);
  const std::string text = item.text + std::string(width > length ? width - length : 0, ' ') + " ";
  if (on_bar) {
    Write(door, key + text, {.foreground = menu.bar_text_colour, .background = menu.bar_colour, .row = row, .column = 1,
                             .new_line = false});
    return;
  }
  // The same characters are written as on the bar, padding included, so this covers the whole of a
  // bar that has moved away.
  Write(door, key, {.foreground = menu.key_colour, .row = row, .column = 1, .new_line = false});
  Write(door, text, {.foreground = menu.text_colour, .new_line = false});
}

char LightBar(Door& door, const Menu& menu, const std::string& keys) {
  VisitState& visit = DoorAccess::Of(door).state;
  std::size_t width = 0;
  for (const MenuItem& item : menu.items) width = std::max(width, TextCells(visit, item.text));
  // A start beyond the last item is brought back to it. The menu must have an item, or the
  // subtraction would wrap; ShowMenu sees to that.
  std::size_t bar = std::min(menu.first_on_bar, menu.items.size() - 1);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    DrawItem(door, menu, i, i == bar, 0, width);
    NewLines(door);
  }
  NewLines(door);
  WriteInline(door, menu.prompt, menu.prompt_colour);
  // Where the items ended up, counted up from the prompt (the screen may have scrolled).
  const std::int16_t prompt_row = visit.console.CursorRow, prompt_col = visit.console.CursorCol;
  // One blank line lies between the items and the prompt. With 3 items and the prompt on row 10,
  // the items are on rows 6, 7 and 8.
  auto row_of = [&](std::size_t i) { return static_cast<std::int16_t>(prompt_row - 1 - (menu.items.size() - i)); };
  QuestionLimit limit(visit, menu.timeout_seconds);
  for (;;) {
    visit.console.SkipInputNewline = true;
    visit.console.TakeExtendedKeys = true;
    const auto [ending, answer] =
        PromptedInput(visit, {.foreground = 15, .return_when_full = true, .timeout_seconds = limit.Seconds(), .echo = false});
    // Both flags are shared console state and are cleared before any way out of the loop.
    visit.console.SkipInputNewline = false;
    visit.console.TakeExtendedKeys = false;
    if (ending == InputEnding::TimedOut || ending == InputEnding::SysopKey) {
      detail::NewLines(visit, 1);
      return '\0';
    }
    const std::string typed = ending == InputEnding::Enter ? "\r" : answer;
    std::size_t moved = bar;
    // The bar wraps round: with 4 items, up from item 0 goes to 3 and down from 3 goes to 0.
    if (typed == kUp) moved = bar == 0 ? menu.items.size() - 1 : bar - 1;
    else if (typed == kDown) moved = bar + 1 == menu.items.size() ? 0 : bar + 1;
    else if (typed == kHome) moved = 0;
    else if (typed == kEnd) moved = menu.items.size() - 1;
    if (moved != bar) {
      DrawItem(door, menu, bar, false, row_of(bar), width);
      DrawItem(door, menu, moved, true, row_of(moved), width);
      bar = moved;
      // Writing nothing at the saved place brings the cursor back from the redrawn item to the
      // prompt.
      Write(door, "", {.row = prompt_row, .column = prompt_col, .new_line = false});
      continue;
    }
    char picked = '\0';
    if (typed == "\r") picked = menu.items[bar].key;
    // Just a one-byte answer is matched, so a longer key code can't pick an item by its first
    // byte.
    for (char key : keys)
      if (typed.size() == 1 && std::toupper(static_cast<unsigned char>(key)) == std::toupper(static_cast<unsigned char>(typed[0])))
        picked = key;
    if (picked == '\0') continue;
    Write(door, std::string(1, picked), {.foreground = Colour::White, .new_line = true});
    return picked;
  }
}

}  // namespace

// The bar form wants three rows beyond the items: on 24 rows 21 items get the bar and 22 the plain
// list. The title isn't counted, as it may scroll off without harm to the bar.
char ShowMenu(Door& door, const Menu& menu) {
  ShowNodeLinesBeforePrompt(DoorAccess::Of(door).state);
  if (!menu.title.empty()) {
    Write(door, menu.title, menu.title_colour);
    NewLines(door);
  }
  std::string keys;
  for (const MenuItem& item : menu.items) keys += item.key;
  // The bar needs the whole menu on the screen at once, to move back up to its first item.
  if (menu.light_bar && CallerHasAnsi(door) && !menu.items.empty() &&
      static_cast<int>(menu.items.size()) + 3 <=
          std::min(CallerScreen(door).rows, detail::TextWindowRows(DoorAccess::Of(door).state)))
    return LightBar(door, menu, keys);
  for (const MenuItem& item : menu.items) {
    WriteInline(door, std::string(" [") + item.key + "] ", menu.key_colour);
    Write(door, item.text, menu.text_colour);
  }
  NewLines(door);
  // HotKey writes the prompt itself, so it goes into the question and is not written here.
  Question question;
  question.prompt = menu.prompt;
  question.prompt_colour = menu.prompt_colour;
  question.timeout_seconds = menu.timeout_seconds;
  return HotKey(door, keys, question);
}

}  // namespace tessera
