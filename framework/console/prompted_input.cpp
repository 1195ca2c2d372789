#include "framework/console/prompted_input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

namespace tessera::detail {

namespace {

constexpr std::size_t kWrapStoreLines = 20;

bool Printable(const std::string& key) { return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32; }
bool High(const std::string& key) { return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 128; }

bool (*sysop_key_handler)(std::uint16_t key_code) = nullptr;

// What one answer keeps between keys: the rows it has wrapped off and where it began.
struct Answer {
  std::vector<std::string> wrap_store;
  std::size_t wrapped_length = 0;
  std::int16_t start_column = 1;
  std::size_t cursor = 0;  // where in the row being typed (InputLine) the next character goes
  std::int16_t foreground = 15, background = 0;
  bool echo = true;

  std::int16_t RowStart() const { return wrap_store.empty() ? start_column : std::int16_t{1}; }
  bool AtEnd() const { return cursor >= Session.InputLine.size(); }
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
void PlaceAnswerCursor(const Answer& answer) {
  if (!answer.echo) return;
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(answer.cursor));
  ColourWrite("", answer.foreground, answer.background, 0, 0, Session.CursorRow, col, 0, 0, 0, 0);
  Console().Locate(Session.CursorRow, Session.CursorCol);
}

// Draws the row being typed again from position `from` (blanking `blanks` cells after its end,
// where text was taken out), then puts the cursor back.
void RedrawRowFrom(const Answer& answer, std::size_t from, std::size_t blanks) {
  if (!answer.echo) return;
  const auto col = static_cast<std::int16_t>(answer.RowStart() + static_cast<int>(from));
  ColourWrite(Session.InputLine.substr(from) + std::string(blanks, ' '), answer.foreground, answer.background, 0, 0,
              Session.CursorRow, col, 0, 0, 0, 0);
  PlaceAnswerCursor(answer);
}

// Ctrl-U: the whole answer goes, wrapped rows included, and typing starts again after the prompt.
void ClearAnswer(Answer& answer) {
  if (answer.echo) {
    ColourWrite(std::string(Session.InputLine.size(), ' '), answer.foreground, answer.background, 0, 0,
                Session.CursorRow, answer.RowStart(), 0, 0, 0, 0);
    while (!answer.wrap_store.empty()) {
      const std::size_t width = answer.wrap_store.back().size();
      answer.wrap_store.pop_back();
      if (Session.CursorRow > 1) --Session.CursorRow;
      ColourWrite(std::string(width, ' '), answer.foreground, answer.background, 0, 0, Session.CursorRow,
                  answer.RowStart(), 0, 0, 0, 0);
    }
  }
  answer.wrap_store.clear();
  answer.wrapped_length = 0;
  Session.InputLine.clear();
  answer.cursor = 0;
  PlaceAnswerCursor(answer);
}

// The editing keys act on the row being typed.
void Edit(Answer& answer, const std::string& key) {
  std::string& row = Session.InputLine;
  if (key == kLeftKey && answer.cursor > 0) {
    --answer.cursor;
    PlaceAnswerCursor(answer);
  } else if (key == kRightKey && answer.cursor < row.size()) {
    ++answer.cursor;
    PlaceAnswerCursor(answer);
  } else if (key == kHomeKey) {
    answer.cursor = 0;
    PlaceAnswerCursor(answer);
  } else if (key == kEndKey) {
    answer.cursor = row.size();
    PlaceAnswerCursor(answer);
  } else if (key == kDeleteKey && answer.cursor < row.size()) {
    row.erase(answer.cursor, 1);
    RedrawRowFrom(answer, answer.cursor, 1);
  } else if (key.size() == 1 && key[0] == kCtrlU) {
    ClearAnswer(answer);
  } else if (key.size() == 1 && key[0] == kCtrlW) {
    std::size_t from = answer.cursor;
    while (from > 0 && row[from - 1] == ' ') --from;
    while (from > 0 && row[from - 1] != ' ') --from;
    const std::size_t taken = answer.cursor - from;
    row.erase(from, taken);
    answer.cursor = from;
    RedrawRowFrom(answer, from, taken);
  }
}

// Backspace inside the row (not at its end): the character before the cursor goes.
void EraseBeforeCursor(Answer& answer) {
  if (answer.cursor == 0) return;
  --answer.cursor;
  Session.InputLine.erase(answer.cursor, 1);
  RedrawRowFrom(answer, answer.cursor, 1);
}

// A character typed inside the row goes in before the cursor; the row must keep clear of the
// right edge, where only typing at the end wraps.
bool InsertAtCursor(Answer& answer, const std::string& ch) {
  if (answer.RowStart() + static_cast<int>(Session.InputLine.size()) + 1 >= platform::kScreenCols) return false;
  Session.InputLine.insert(answer.cursor, ch);
  ++answer.cursor;
  RedrawRowFrom(answer, answer.cursor - 1, 0);
  return true;
}

// The line break (unless the caller of the routine asked to skip it) and the whole answer,
// wrapped rows first.
void Finish(const Answer& answer) {
  if (Session.SkipInputNewline == 1)
    Session.SkipInputNewline = 0;
  else
    NewLines(1);
  std::string whole;
  for (const auto& line : answer.wrap_store) whole += line;
  Session.InputLine = whole + Session.InputLine;
}

// The status line is drawn again once every half minute.
void RefreshStatusLine(bool& refresh_latch) {
  std::int32_t now = SecondsOfDay();
  if (now % 30 == 0) {
    if (!refresh_latch) RedrawStatusLine();
    refresh_latch = true;
  } else {
    refresh_latch = false;
  }
}

void EndWhenNobodyIsLeft() {
  if (Session.LocalMode == 0 && Kit().CarrierGone()) HandleCarrierLoss();
  // Without a caller the sysop's terminal is the line: when it hangs up, nobody is left.
  if (Session.LocalMode == 1 && LocalKeyboard().Gone()) HandleCarrierLoss();
}

std::string NextCallerKey() {
  std::string caller_key;
  if (Session.LocalMode == 0) {
    caller_key = ReadCallerKey();
    AnswerCarrierLossEvent();
    if (Session.UseFossil == 1 && caller_key == "*") caller_key.clear();
  }
  return caller_key;
}

void EraseLastCharacter(Answer& answer) {
  if (!Session.InputLine.empty()) {
    if (Session.LocalDisplay == kOn) {
      platform::EraseBehindCursor(Session.CursorRow, Session.CursorCol);
    } else if (Session.CursorCol > 1) {
      --Session.CursorCol;
    } else if (Session.CursorRow > 1) {
      --Session.CursorRow;
      Session.CursorCol = platform::kScreenCols;
    }
    if (Session.LocalMode == 0) SendToCaller("\b \b");
    Session.InputLine.pop_back();
    Console().Locate(Session.CursorRow, Session.CursorCol);
    Console().ShowCursor(true);
  }
  if (Session.InputLine.empty() && !answer.wrap_store.empty()) {
    // Back through the start of a wrapped row: the row above comes back, closing space and all.
    Session.InputLine = answer.wrap_store.back();
    Session.CursorCol = static_cast<std::int16_t>(Session.InputLine.size() +
                                                  (answer.wrap_store.size() == 1 ? answer.start_column : 1));
    --Session.CursorRow;
    ColourWrite("", 15, 0, 0, 0, Session.CursorRow, Session.CursorCol, 0, 0, 0, 0);
    answer.wrap_store.pop_back();
    answer.wrapped_length = 0;
    for (const auto& line : answer.wrap_store) answer.wrapped_length += line.size();
  }
}

// At the right edge the word being typed moves down to a new row; the row above is kept.
void WrapAtRightEdge(Answer& answer, std::int16_t echo_foreground, std::int16_t echo_background) {
  if (Session.CursorCol >= platform::kScreenCols && answer.wrap_store.size() < kWrapStoreLines) {
    auto space = Session.InputLine.rfind(' ');
    if (space != std::string::npos) {
      const std::size_t p = space + 1;  // 1-based position of the space
      std::string tail = Session.InputLine.substr(p);
      answer.wrap_store.push_back(Session.InputLine.substr(0, p));
      answer.wrapped_length += p;
      const int typed = static_cast<int>(Session.InputLine.size());
      Session.CursorCol = static_cast<std::int16_t>(Session.CursorCol - typed + static_cast<int>(p));
      ColourWrite(std::string(tail.size(), ' '), echo_foreground, echo_background, 0, 0, Session.CursorRow,
                  Session.CursorCol, 1, 0, 0, 0);
      ColourWrite(tail, echo_foreground, echo_background, 0, 0, Session.CursorRow, Session.CursorCol, 0, 0, 0, 0);
      Session.InputLine = tail;
    }
  }
}

}  // namespace

void SetSysopKeyHandler(bool (*handler)(std::uint16_t key_code)) { sysop_key_handler = handler; }

std::uint16_t MakeKeyCode(const std::string& key) {
  std::string padded = key + std::string(2, '\0');
  return static_cast<std::uint16_t>(static_cast<unsigned char>(padded[0]) |
                                    (static_cast<unsigned char>(padded[1]) << 8));
}

InputEnding PromptedInput(std::int16_t max_length, std::int32_t timeout_seconds, std::int16_t echo_foreground,
                   std::int16_t echo_background, std::int16_t return_when_full, const std::string& prompt_text,
                   std::int16_t prompt_foreground, std::int16_t prompt_background, std::int16_t prompt_row,
                   std::int16_t prompt_column, std::int16_t echo_on) {
  Console().ShowCursor(true);
  Session.InputLine.clear();
  Session.LastActivityTime = SteadySeconds();
  // Moves on by the time the sysop holds the caller in a chat or the shell, which is not the
  // caller's time to answer in.
  std::int32_t entry_time = Session.LastActivityTime;
  const std::int32_t time_limit = std::abs(timeout_seconds);
  Answer answer;
  answer.foreground = echo_foreground;
  answer.background = echo_background;
  answer.echo = echo_on == 1;
  bool refresh_latch = false;

  ColourWrite(prompt_text, prompt_foreground, prompt_background, 0, 0, prompt_row, prompt_column, 0, 0, 0, 1);
  answer.start_column = Session.CursorCol;

  for (;;) {
    GuardSession(Session.LastActivityTime);
    RefreshStatusLine(refresh_latch);
    EndWhenNobodyIsLeft();

    const std::string caller_key = NextCallerKey();
    std::string local_key = LocalKeyboard().ReadKey();
    const bool idle_pass = caller_key.empty() && local_key.empty();

    if (EditingKey(caller_key)) {
      Session.LastActivityTime = SteadySeconds();
      Edit(answer, caller_key);
    } else if (caller_key == "\b" || local_key == "\b") {
      if (answer.AtEnd()) {
        EraseLastCharacter(answer);
        answer.cursor = Session.InputLine.size();
      } else {
        EraseBeforeCursor(answer);
      }
    } else if (caller_key == "\r" || local_key == "\r") {
      Finish(answer);
      return InputEnding::Enter;
    } else if ((Printable(caller_key) || Printable(local_key)) && !High(caller_key) && !High(local_key)) {
      Session.LastActivityTime = SteadySeconds();
      const std::size_t length = Session.InputLine.size() + answer.wrapped_length;
      const std::string ch = Printable(local_key) ? local_key : caller_key;
      const bool full = max_length > 0 && return_when_full == 0 && length == static_cast<std::size_t>(max_length);
      if (full || (!answer.AtEnd() && !InsertAtCursor(answer, ch))) {
        ColourWrite("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
        PlaceAnswerCursor(answer);
      } else {
        if (answer.AtEnd()) {
          if (echo_on == 1) ColourWrite(ch, echo_foreground, echo_background, 0, 0, 0, 0, 0, 0, 0, 0);
          Session.InputLine += ch;
          WrapAtRightEdge(answer, echo_foreground, echo_background);
          answer.cursor = Session.InputLine.size();
        }
        if (max_length > 0 && return_when_full == 1 &&
            Session.InputLine.size() + answer.wrapped_length >= static_cast<std::size_t>(max_length)) {
          Finish(answer);
          return InputEnding::Full;
        }
      }
    }

    if (!local_key.empty()) {
      Session.LastActivityTime = SteadySeconds();
      Session.KeyCode = MakeKeyCode(local_key);
      const std::int32_t key_time = SteadySeconds();
      if (sysop_key_handler && sysop_key_handler(Session.KeyCode)) return InputEnding::SysopKey;  // Esc ends a chat line
      entry_time += SteadySecondsSince(key_time);
    }

    if (timeout_seconds != 0 && SteadySecondsSince(entry_time) > time_limit) {
      Session.InputLine = "-1";
      return InputEnding::TimedOut;
    }

    // Nothing came: sleep until a key or a byte arrives or the next second at which a limit or
    // the status line is due, so every limit counted in seconds is still checked on time. An Esc
    // the caller typed is told from the start of a sequence once a short while has passed.
    if (idle_pass) {
      std::int64_t wait_ms = MillisecondsUntilDue({entry_time, timeout_seconds != 0 ? time_limit : 0,
                                                   Console().Output().Attached()});
      if (const std::int64_t settles = CallerKeySettlesIn(); settles >= 0) wait_ms = std::min(wait_ms, settles + 1);
      Kit().WaitForInput(LocalKeyboard(), static_cast<int>(wait_ms));
    }
  }
}

}  // namespace tessera::detail
