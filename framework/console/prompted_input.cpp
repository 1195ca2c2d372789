#include "framework/console/prompted_input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/console/node_lines.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/lifecycle/wake_schedule.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "framework/lifecycle/visit_clock.h"
#include "framework/output/status_line.h"
#include "platform/machine/dos_services.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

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


// What one answer keeps between keys: the rows it has wrapped off and where it began.
struct Answer {
  std::vector<std::string> wrap_store;
  std::size_t wrapped_length = 0;  // characters in the wrap store
  std::int16_t start_column = 1;
  std::size_t cursor = 0;  // the byte in the row being typed (InputLine) the next character goes before
  std::int16_t foreground = 15, background = 0;
  bool echo = true;

  std::int16_t RowStart() const { return wrap_store.empty() ? start_column : std::int16_t{1}; }
  bool AtEnd(const VisitState& visit) const { return cursor >= visit.console.InputLine.size(); }
};

// The PC codes of the caller's editing keys (NUL and the scan code for the extended ones).
const std::string kLeftKey("\0K", 2), kRightKey("\0M", 2), kHomeKey("\0G", 2), kEndKey("\0O", 2),
    kDeleteKey("\0S", 2);
constexpr char kCtrlU = 0x15, kCtrlW = 0x17;

bool EditingKey(const std::string& key) {
  return key == kLeftKey || key == kRightKey || key == kHomeKey || key == kEndKey || key == kDeleteKey ||
         key == std::string(1, kCtrlU) || key == std::string(1, kCtrlW);
}

// Puts the cursor where the answer's cursor is, on both screens.
void PlaceAnswerCursor(VisitState& visit, const Answer& answer) {
  if (!answer.echo) return;
  const std::string_view before = std::string_view(visit.console.InputLine).substr(0, answer.cursor);
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(TextCells(visit, before)));
  ColourWrite(visit, "", answer.foreground, answer.background, 0, 0, visit.console.CursorRow, col, 0, 0, 0, 0);
  Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
}

// Draws the row being typed again from byte `from` (blanking `blanks` cells after its end,
// where text was taken out), then puts the cursor back.
void RedrawRowFrom(VisitState& visit, const Answer& answer, std::size_t from, std::size_t blanks) {
  if (!answer.echo) return;
  const std::string_view before = std::string_view(visit.console.InputLine).substr(0, from);
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(TextCells(visit, before)));
  ColourWrite(visit, visit.console.InputLine.substr(from) + std::string(blanks, ' '), answer.foreground, answer.background, 0, 0,
              visit.console.CursorRow, col, 0, 0, 0, 0);
  PlaceAnswerCursor(visit, answer);
}

// Ctrl-U: the whole answer goes, wrapped rows included, and typing starts again after the prompt.
void ClearAnswer(VisitState& visit, Answer& answer) {
  if (answer.echo) {
    ColourWrite(visit, std::string(TextCells(visit, visit.console.InputLine), ' '), answer.foreground, answer.background, 0, 0,
                visit.console.CursorRow, answer.RowStart(), 0, 0, 0, 0);
    while (!answer.wrap_store.empty()) {
      const std::size_t width = TextCells(visit, answer.wrap_store.back());
      answer.wrap_store.pop_back();
      if (visit.console.CursorRow > 1) --visit.console.CursorRow;
      ColourWrite(visit, std::string(width, ' '), answer.foreground, answer.background, 0, 0, visit.console.CursorRow,
                  answer.RowStart(), 0, 0, 0, 0);
    }
  }
  answer.wrap_store.clear();
  answer.wrapped_length = 0;
  visit.console.InputLine.clear();
  answer.cursor = 0;
  PlaceAnswerCursor(visit, answer);
}

// The editing keys act on the row being typed.
void Edit(VisitState& visit, Answer& answer, const std::string& key) {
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
void EraseBeforeCursor(VisitState& visit, Answer& answer) {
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
bool InsertAtCursor(VisitState& visit, Answer& answer, const std::string& ch) {
  const std::size_t cells = TextCells(visit, visit.console.InputLine) + TextCells(visit, ch);
  if (answer.RowStart() + static_cast<int>(cells) >= platform::kScreenCols) return false;
  visit.console.InputLine.insert(answer.cursor, ch);
  answer.cursor += ch.size();
  RedrawRowFrom(visit, answer, answer.cursor - ch.size(), 0);
  return true;
}

// The line break (unless the caller of the routine asked to skip it) and the whole answer,
// wrapped rows first.
void Finish(VisitState& visit, const Answer& answer) {
  if (visit.console.SkipInputNewline)
    visit.console.SkipInputNewline = false;
  else
    NewLines(visit, 1);
  std::string whole;
  for (const auto& line : answer.wrap_store) whole += line;
  visit.console.InputLine = whole + visit.console.InputLine;
}

// The status line is drawn again once every half minute.
void RefreshStatusLine(VisitState& visit, bool& refresh_latch) {
  std::int32_t now = SecondsOfDay();
  if (now % 30 == 0) {
    if (!refresh_latch) RedrawStatusLine(visit);
    refresh_latch = true;
  } else {
    refresh_latch = false;
  }
}

void EndWhenNobodyIsLeft(VisitState& visit) {
  if (!visit.caller.LocalMode && Kit().CarrierGone()) HandleCarrierLoss(visit);
  // Without a caller the sysop's terminal is the line: when it hangs up, nobody is left.
  if (visit.caller.LocalMode && LocalKeyboard().Gone()) HandleCarrierLoss(visit);
}

std::string NextCallerKey(VisitState& visit) {
  std::string caller_key;
  if (!visit.caller.LocalMode) {
    caller_key = ReadCallerKey(visit);
    AnswerCarrierLossEvent(visit);
    if (visit.setup.UseFossil && caller_key == "*") caller_key.clear();
  }
  return caller_key;
}

void EraseLastCharacter(VisitState& visit, Answer& answer) {
  if (!visit.console.InputLine.empty()) {
    // The whole character goes, however many bytes it took, and the cells it took with it (two
    // for a wide one).
    const std::size_t last = platform::PreviousCharacter(visit.console.InputLine, visit.console.InputLine.size());
    const std::size_t cells = TextCells(visit, std::string_view(visit.console.InputLine).substr(last));
    for (std::size_t cell = 0; cell < cells; ++cell) {
      if (visit.caller.LocalDisplay) {
        platform::EraseBehindCursor(visit.console.CursorRow, visit.console.CursorCol);
      } else if (visit.console.CursorCol > 1) {
        --visit.console.CursorCol;
      } else if (visit.console.CursorRow > 1) {
        --visit.console.CursorRow;
        visit.console.CursorCol = platform::kScreenCols;
      }
      if (!visit.caller.LocalMode) SendToCaller(visit, "\b \b");
    }
    visit.console.InputLine.erase(last);
    Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
    Console().ShowCursor(true);
  }
  if (visit.console.InputLine.empty() && !answer.wrap_store.empty()) {
    // Back through the start of a wrapped row: the row above comes back, closing space and all.
    visit.console.InputLine = answer.wrap_store.back();
    visit.console.CursorCol = static_cast<std::int16_t>(TextCells(visit, visit.console.InputLine) +
                                                  (answer.wrap_store.size() == 1 ? answer.start_column : 1));
    --visit.console.CursorRow;
    ColourWrite(visit, "", 15, 0, 0, 0, visit.console.CursorRow, visit.console.CursorCol, 0, 0, 0, 0);
    answer.wrap_store.pop_back();
    answer.wrapped_length = 0;
    for (const auto& line : answer.wrap_store) answer.wrapped_length += Characters(line);
  }
}

// At the right edge the word being typed moves down to a new row; the row above is kept.
void WrapAtRightEdge(VisitState& visit, Answer& answer, std::int16_t echo_foreground, std::int16_t echo_background) {
  if (visit.console.CursorCol >= platform::kScreenCols && answer.wrap_store.size() < kWrapStoreLines) {
    auto space = visit.console.InputLine.rfind(' ');
    if (space != std::string::npos) {
      std::string tail = visit.console.InputLine.substr(space + 1);
      answer.wrap_store.push_back(visit.console.InputLine.substr(0, space + 1));
      answer.wrapped_length += Characters(answer.wrap_store.back());
      const std::size_t p = TextCells(visit, answer.wrap_store.back());  // the space's cell, from 1
      const int typed = static_cast<int>(TextCells(visit, visit.console.InputLine));
      visit.console.CursorCol = static_cast<std::int16_t>(visit.console.CursorCol - typed + static_cast<int>(p));
      ColourWrite(visit, std::string(TextCells(visit, tail), ' '), echo_foreground, echo_background, 0, 0,
                  visit.console.CursorRow, visit.console.CursorCol, 1, 0, 0, 0);
      ColourWrite(visit, tail, echo_foreground, echo_background, 0, 0, visit.console.CursorRow, visit.console.CursorCol, 0, 0, 0, 0);
      visit.console.InputLine = tail;
    }
  }
}

}  // namespace


std::uint16_t MakeKeyCode(const std::string& key) {
  std::string padded = key + std::string(2, '\0');
  return static_cast<std::uint16_t>(static_cast<unsigned char>(padded[0]) |
                                    (static_cast<unsigned char>(padded[1]) << 8));
}

InputEnding PromptedInput(VisitState& visit, std::int16_t max_length, std::int32_t timeout_seconds, std::int16_t echo_foreground,
                   std::int16_t echo_background, std::int16_t return_when_full, const std::string& prompt_text,
                   std::int16_t prompt_foreground, std::int16_t prompt_background, std::int16_t prompt_row,
                   std::int16_t prompt_column, std::int16_t echo_on, Letters letters) {
  Console().ShowCursor(true);
  visit.console.InputLine.clear();
  visit.clock.LastActivityTime = SteadySeconds();
  // Moves on by the time the sysop holds the caller in a chat or the shell, which is not the
  // caller's time to answer in.
  std::int32_t entry_time = visit.clock.LastActivityTime;
  const std::int32_t time_limit = std::abs(timeout_seconds);
  Answer answer;
  answer.foreground = echo_foreground;
  answer.background = echo_background;
  answer.echo = echo_on == 1;
  bool refresh_latch = false;

  ColourWrite(visit, prompt_text, prompt_foreground, prompt_background, 0, 0, prompt_row, prompt_column, 0, 0, 0, 1);
  answer.start_column = visit.console.CursorCol;

  for (;;) {
    GuardSession(visit, visit.clock.LastActivityTime);
    RefreshStatusLine(visit, refresh_latch);
    EndWhenNobodyIsLeft(visit);

    const std::string caller_key = NextCallerKey(visit);
    std::string local_key = LocalKeyboard().ReadKey();
    const bool idle_pass = caller_key.empty() && local_key.empty();

    if (visit.console.TakeExtendedKeys && max_length == 1 && caller_key.size() == 2 && caller_key[0] == '\0') {
      visit.clock.LastActivityTime = SteadySeconds();
      visit.console.InputLine = caller_key;
      return InputEnding::Full;
    }
    if (EditingKey(caller_key)) {
      visit.clock.LastActivityTime = SteadySeconds();
      Edit(visit, answer, caller_key);
    } else if (caller_key == "\b" || local_key == "\b") {
      if (answer.AtEnd(visit)) {
        EraseLastCharacter(visit, answer);
        answer.cursor = visit.console.InputLine.size();
      } else {
        EraseBeforeCursor(visit, answer);
      }
    } else if (caller_key == "\r" || local_key == "\r") {
      Finish(visit, answer);
      return InputEnding::Enter;
    } else if ((Printable(caller_key) || Printable(local_key)) &&
               !(letters == Letters::Ascii && (High(caller_key) || High(local_key)))) {
      visit.clock.LastActivityTime = SteadySeconds();
      const std::size_t length = Characters(visit.console.InputLine) + answer.wrapped_length;
      const std::string ch = Printable(local_key) ? local_key : caller_key;
      const bool full = max_length > 0 && return_when_full == 0 && length == static_cast<std::size_t>(max_length);
      if (full || (!answer.AtEnd(visit) && !InsertAtCursor(visit, answer, ch))) {
        ColourWrite(visit, "", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
        PlaceAnswerCursor(visit, answer);
      } else {
        if (answer.AtEnd(visit)) {
          if (echo_on == 1) ColourWrite(visit, ch, echo_foreground, echo_background, 0, 0, 0, 0, 0, 0, 0, 0);
          visit.console.InputLine += ch;
          WrapAtRightEdge(visit, answer, echo_foreground, echo_background);
          answer.cursor = visit.console.InputLine.size();
        }
        if (max_length > 0 && return_when_full == 1 &&
            Characters(visit.console.InputLine) + answer.wrapped_length >= static_cast<std::size_t>(max_length)) {
          Finish(visit, answer);
          return InputEnding::Full;
        }
      }
    }

    if (!local_key.empty()) {
      visit.clock.LastActivityTime = SteadySeconds();
      visit.console.KeyCode = MakeKeyCode(local_key);
      const std::int32_t key_time = SteadySeconds();
      if (visit.hooks.sysop_key && visit.hooks.sysop_key(visit, visit.console.KeyCode)) return InputEnding::SysopKey;  // Esc ends a chat line
      entry_time += SteadySecondsSince(key_time);
    }

    if (timeout_seconds != 0 && SteadySecondsSince(entry_time) > time_limit) {
      visit.console.InputLine = "-1";
      return InputEnding::TimedOut;
    }

    // Nothing came: sleep until a key or a byte arrives or the next second at which a limit or
    // the status line is due, so every limit counted in seconds is still checked on time. An Esc
    // the caller typed is told from the start of a sequence once a short while has passed.
    if (idle_pass) {
      // A line from another node reaches a caller who has typed nothing yet.
      if (visit.console.InputLine.empty() && answer.wrap_store.empty() &&
          ShowNodeLinesAtPrompt(visit, prompt_text, prompt_row, prompt_foreground, prompt_background)) {
        answer.start_column = visit.console.CursorCol;
        continue;
      }
      std::int64_t wait_ms = MillisecondsUntilDue(visit, {entry_time, timeout_seconds != 0 ? time_limit : 0,
                                                   Console().Output().Attached()});
      if (const std::int64_t settles = CallerKeySettlesIn(visit); settles >= 0) wait_ms = std::min(wait_ms, settles + 1);
      FlushCallerOutput(visit);
      Kit().WaitForInput(LocalKeyboard(), static_cast<int>(wait_ms));
    }
  }
}

}  // namespace tessera::detail
