#include "framework/console/line_editor.h"

#include <vector>

#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/machine/dos_services.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

// What one answer keeps between keys: the rows it has wrapped off and where it began.
struct TypedAnswer {
  std::vector<std::string> wrap_store;
  std::size_t wrapped_length = 0;  // characters in the wrap store
  std::int16_t start_column = 1;
  std::size_t cursor = 0;  // the byte in the row being typed (InputLine) the next character goes before
  std::int16_t foreground = 15, background = 0;
  bool echo = true;

  std::int16_t RowStart() const { return wrap_store.empty() ? start_column : std::int16_t{1}; }
  bool AtEnd(const VisitState& visit) const { return cursor >= visit.console.InputLine.size(); }
  // The answer's colours at a place on the screen.
  WriteStyle EchoAt(std::int16_t row, std::int16_t column) const {
    return {.foreground = foreground, .background = background, .row = row, .column = column};
  }
};

namespace {

constexpr std::size_t kWrapStoreLines = 20;

// Keys are one UTF-8 character or an extended key (NUL and a scan code, never printable). The
// C1 controls are controls, as C0 ones are: echoed, U+009B would start a sequence on the terminal.
bool Printable(const std::string& key) {
  if (key.empty()) return false;
  const platform::Utf8Character ch = platform::DecodeUtf8(key, 0);
  return ch.length == key.size() && ch.code >= 32 && !(ch.code >= 0x80 && ch.code < 0xA0);
}
bool High(const std::string& key) { return Printable(key) && static_cast<unsigned char>(key[0]) >= 128; }

// An answer's length is counted in characters, never in bytes; its place on the screen in the
// cells its characters take there.
std::size_t Characters(std::string_view text) { return platform::CharacterCount(text); }


// The PC codes of the caller's editing keys (NUL and the scan code for the extended ones).
const std::string kLeftKey("\0K", 2), kRightKey("\0M", 2), kHomeKey("\0G", 2), kEndKey("\0O", 2),
    kDeleteKey("\0S", 2);
constexpr char kCtrlU = 0x15, kCtrlW = 0x17;

bool EditingKey(const std::string& key) {
  return key == kLeftKey || key == kRightKey || key == kHomeKey || key == kEndKey || key == kDeleteKey ||
         key == std::string(1, kCtrlU) || key == std::string(1, kCtrlW);
}

// Puts the cursor where the answer's cursor is, on both screens.
void PlaceAnswerCursor(VisitState& visit, const TypedAnswer& answer) {
  if (!answer.echo) return;
  const std::string_view before = std::string_view(visit.console.InputLine).substr(0, answer.cursor);
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(TextCells(visit, before)));
  ColourWrite(visit, "", answer.EchoAt(visit.console.CursorRow, col));
  visit.Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
}

// Draws the row being typed again from byte `from` (blanking `blanks` cells after its end,
// where text was taken out), then puts the cursor back.
void RedrawRowFrom(VisitState& visit, const TypedAnswer& answer, std::size_t from, std::size_t blanks) {
  if (!answer.echo) return;
  const std::string_view before = std::string_view(visit.console.InputLine).substr(0, from);
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(TextCells(visit, before)));
  ColourWrite(visit, visit.console.InputLine.substr(from) + std::string(blanks, ' '), answer.EchoAt(visit.console.CursorRow, col));
  PlaceAnswerCursor(visit, answer);
}

// Ctrl-U: the whole answer goes, wrapped rows included, and typing starts again after the prompt.
void ClearAnswer(VisitState& visit, TypedAnswer& answer) {
  if (answer.echo) {
    ColourWrite(visit, std::string(TextCells(visit, visit.console.InputLine), ' '), answer.EchoAt(visit.console.CursorRow, answer.RowStart()));
    while (!answer.wrap_store.empty()) {
      const std::size_t width = TextCells(visit, answer.wrap_store.back());
      answer.wrap_store.pop_back();
      if (visit.console.CursorRow > 1) --visit.console.CursorRow;
      ColourWrite(visit, std::string(width, ' '), answer.EchoAt(visit.console.CursorRow, answer.RowStart()));
    }
  }
  answer.wrap_store.clear();
  answer.wrapped_length = 0;
  visit.console.InputLine.clear();
  answer.cursor = 0;
  PlaceAnswerCursor(visit, answer);
}

// The editing keys act on the row being typed.
void Edit(VisitState& visit, TypedAnswer& answer, const std::string& key) {
  std::string& row = visit.console.InputLine;
  if (key == kLeftKey && answer.cursor > 0) {
    answer.cursor = platform::PreviousCharacter(row, answer.cursor);
    PlaceAnswerCursor(visit, answer);
  } else if (key == kRightKey && answer.cursor < row.size()) {
    answer.cursor = platform::NextCharacter(row, answer.cursor);
    PlaceAnswerCursor(visit, answer);
  } else if (key == kHomeKey) {
    answer.cursor = 0;
    PlaceAnswerCursor(visit, answer);
  } else if (key == kEndKey) {
    answer.cursor = row.size();
    PlaceAnswerCursor(visit, answer);
  } else if (key == kDeleteKey && answer.cursor < row.size()) {
    const std::size_t length = platform::NextCharacter(row, answer.cursor) - answer.cursor;
    const std::size_t cells = TextCells(visit, std::string_view(row).substr(answer.cursor, length));
    row.erase(answer.cursor, length);
    RedrawRowFrom(visit, answer, answer.cursor, cells);
  } else if (key.size() == 1 && key[0] == kCtrlU) {
    ClearAnswer(visit, answer);
  } else if (key.size() == 1 && key[0] == kCtrlW) {
    // No byte of a UTF-8 letter is a space, so the word's start is found byte by byte.
    std::size_t from = answer.cursor;
    while (from > 0 && row[from - 1] == ' ') --from;
    while (from > 0 && row[from - 1] != ' ') --from;
    const std::size_t taken = answer.cursor - from;
    const std::size_t cells = TextCells(visit, std::string_view(row).substr(from, taken));
    row.erase(from, taken);
    answer.cursor = from;
    RedrawRowFrom(visit, answer, from, cells);
  }
}

// Backspace inside the row (not at its end): the character before the cursor goes.
void EraseBeforeCursor(VisitState& visit, TypedAnswer& answer) {
  if (answer.cursor == 0) return;
  const std::size_t end = answer.cursor;
  answer.cursor = platform::PreviousCharacter(visit.console.InputLine, end);
  const std::size_t cells =
      TextCells(visit, std::string_view(visit.console.InputLine).substr(answer.cursor, end - answer.cursor));
  visit.console.InputLine.erase(answer.cursor, end - answer.cursor);
  RedrawRowFrom(visit, answer, answer.cursor, cells);
}

// A character typed inside the row goes in before the cursor; the row must keep clear of the
// right edge, where only typing at the end wraps.
bool InsertAtCursor(VisitState& visit, TypedAnswer& answer, const std::string& ch) {
  const std::size_t cells = TextCells(visit, visit.console.InputLine) + TextCells(visit, ch);
  if (answer.RowStart() + static_cast<int>(cells) >= platform::kScreenCols) return false;
  visit.console.InputLine.insert(answer.cursor, ch);
  answer.cursor += ch.size();
  RedrawRowFrom(visit, answer, answer.cursor - ch.size(), 0);
  return true;
}

// The line break (unless the caller of the routine asked to skip it) and the whole answer,
// wrapped rows first.
void Finish(VisitState& visit, const TypedAnswer& answer) {
  if (visit.console.SkipInputNewline)
    visit.console.SkipInputNewline = false;
  else
    NewLines(visit, 1);
  std::string whole;
  for (const auto& line : answer.wrap_store) whole += line;
  visit.console.InputLine = whole + visit.console.InputLine;
}

void EraseLastCharacter(VisitState& visit, TypedAnswer& answer) {
  if (!visit.console.InputLine.empty()) {
    // The whole character goes, however many bytes it took, and the cells it took with it (two
    // for a wide one).
    const std::size_t last = platform::PreviousCharacter(visit.console.InputLine, visit.console.InputLine.size());
    const std::size_t cells = TextCells(visit, std::string_view(visit.console.InputLine).substr(last));
    for (std::size_t cell = 0; cell < cells; ++cell) {
      if (visit.caller.LocalDisplay) {
        platform::EraseBehindCursor(visit.Console(), visit.console.CursorRow, visit.console.CursorCol);
      } else if (visit.console.CursorCol > 1) {
        --visit.console.CursorCol;
      } else if (visit.console.CursorRow > 1) {
        --visit.console.CursorRow;
        visit.console.CursorCol = platform::kScreenCols;
      }
      if (!visit.caller.LocalMode) SendToCaller(visit, "\b \b");
    }
    visit.console.InputLine.erase(last);
    visit.Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
    visit.Console().ShowCursor(true);
  }
  if (visit.console.InputLine.empty() && !answer.wrap_store.empty()) {
    // Back through the start of a wrapped row: the row above comes back, closing space and all.
    visit.console.InputLine = answer.wrap_store.back();
    visit.console.CursorCol = static_cast<std::int16_t>(TextCells(visit, visit.console.InputLine) +
                                                  (answer.wrap_store.size() == 1 ? answer.start_column : 1));
    --visit.console.CursorRow;
    ColourWrite(visit, "", {.row = visit.console.CursorRow, .column = visit.console.CursorCol});
    answer.wrap_store.pop_back();
    answer.wrapped_length = 0;
    for (const auto& line : answer.wrap_store) answer.wrapped_length += Characters(line);
  }
}

// At the right edge the word being typed moves down to a new row; the row above is kept.
void WrapAtRightEdge(VisitState& visit, TypedAnswer& answer) {
  if (visit.console.CursorCol >= platform::kScreenCols && answer.wrap_store.size() < kWrapStoreLines) {
    auto space = visit.console.InputLine.rfind(' ');
    if (space != std::string::npos) {
      std::string tail = visit.console.InputLine.substr(space + 1);
      answer.wrap_store.push_back(visit.console.InputLine.substr(0, space + 1));
      answer.wrapped_length += Characters(answer.wrap_store.back());
      const std::size_t p = TextCells(visit, answer.wrap_store.back());  // the space's cell, from 1
      const int typed = static_cast<int>(TextCells(visit, visit.console.InputLine));
      visit.console.CursorCol = static_cast<std::int16_t>(visit.console.CursorCol - typed + static_cast<int>(p));
      WriteStyle blanks = answer.EchoAt(visit.console.CursorRow, visit.console.CursorCol);
      blanks.new_line = true;
      ColourWrite(visit, std::string(TextCells(visit, tail), ' '), blanks);
      ColourWrite(visit, tail, answer.EchoAt(visit.console.CursorRow, visit.console.CursorCol));
      visit.console.InputLine = tail;
    }
  }
}

}  // namespace

LineEditor::LineEditor(VisitState& visit, const Prompt& prompt)
    : visit_(visit), prompt_(prompt), answer_(std::make_unique<TypedAnswer>()) {
  visit_.console.InputLine.clear();
  answer_->foreground = prompt.echo_foreground;
  answer_->background = prompt.echo_background;
  answer_->echo = prompt.echo;
  WritePrompt();
}

LineEditor::~LineEditor() = default;

void LineEditor::WritePrompt() {
  ColourWrite(visit_, prompt_.text,
              {.foreground = prompt_.foreground, .background = prompt_.background, .row = prompt_.row,
               .column = prompt_.column, .markers = true});
  answer_->start_column = visit_.console.CursorCol;
}

bool LineEditor::Untouched() const { return visit_.console.InputLine.empty() && answer_->wrap_store.empty(); }

void LineEditor::PromptRedrawn() { answer_->start_column = visit_.console.CursorCol; }

std::optional<InputEnding> LineEditor::Take(const std::string& caller_key, const std::string& local_key) {
  TypedAnswer& answer = *answer_;
  if (visit_.console.TakeExtendedKeys && prompt_.max_length == 1 && caller_key.size() == 2 && caller_key[0] == '\0') {
    visit_.clock.LastActivityTime = SteadySeconds(visit_.WallClock());
    visit_.console.InputLine = caller_key;
    return InputEnding::Full;
  }
  if (EditingKey(caller_key)) {
    visit_.clock.LastActivityTime = SteadySeconds(visit_.WallClock());
    Edit(visit_, answer, caller_key);
  } else if (caller_key == "\b" || local_key == "\b") {
    if (answer.AtEnd(visit_)) {
      EraseLastCharacter(visit_, answer);
      answer.cursor = visit_.console.InputLine.size();
    } else {
      EraseBeforeCursor(visit_, answer);
    }
  } else if (caller_key == "\r" || local_key == "\r") {
    Finish(visit_, answer);
    return InputEnding::Enter;
  } else if ((Printable(caller_key) || Printable(local_key)) &&
             !(prompt_.letters == Letters::Ascii && (High(caller_key) || High(local_key)))) {
    visit_.clock.LastActivityTime = SteadySeconds(visit_.WallClock());
    const std::size_t length = Characters(visit_.console.InputLine) + answer.wrapped_length;
    const std::string ch = Printable(local_key) ? local_key : caller_key;
    const bool full =
        prompt_.max_length > 0 && !prompt_.return_when_full && length == static_cast<std::size_t>(prompt_.max_length);
    if (full || (!answer.AtEnd(visit_) && !InsertAtCursor(visit_, answer, ch))) {
      ColourWrite(visit_, "", {.beep = true});
      PlaceAnswerCursor(visit_, answer);
    } else {
      if (answer.AtEnd(visit_)) {
        if (answer.echo) ColourWrite(visit_, ch, answer.EchoAt(0, 0));
        visit_.console.InputLine += ch;
        WrapAtRightEdge(visit_, answer);
        answer.cursor = visit_.console.InputLine.size();
      }
      if (prompt_.max_length > 0 && prompt_.return_when_full &&
          Characters(visit_.console.InputLine) + answer.wrapped_length >= static_cast<std::size_t>(prompt_.max_length)) {
        Finish(visit_, answer);
        return InputEnding::Full;
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessera::detail
