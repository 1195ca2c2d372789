#include "framework/lifecycle/encoding_detect.h"

#include <string>

#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"

namespace {

// "é" in UTF-8: one cell on a terminal that decodes UTF-8, two (├⌐) on one that shows CP437.
constexpr std::string_view kProbe = "\xC3\xA9";
// A terminal that answered the first question answers the second at once, or never will.
constexpr std::int64_t kAnswerWaitMs = 1000;
constexpr std::size_t kMaxAnswer = 256;
constexpr std::int64_t kDayMs = 86400LL * 1000;

std::string CursorTo(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

bool ReadNumber(std::string_view bytes, std::size_t& at, int& value) {
  std::size_t start = at;
  value = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 4)
    value = value * 10 + (bytes[at++] - '0');
  return at > start;
}

// The terminal's answer, waited for until it is whole or the time is up.
std::string AwaitAnswer() {
  std::string answer;
  std::int64_t start = WallClock().MillisecondsOfDay();
  for (;;) {
    while (answer.size() < kMaxAnswer && Kit().ByteWaiting()) answer += static_cast<char>(Kit().ReadByte());
    int row = 0, col = 0;
    if (ReadCursorReport(answer, row, col)) break;
    std::int64_t elapsed = (WallClock().MillisecondsOfDay() - start + kDayMs) % kDayMs;
    if (elapsed >= kAnswerWaitMs || answer.size() >= kMaxAnswer || Kit().CarrierGone()) break;
    Kit().WaitForInput(LocalKeyboard(), static_cast<int>(kAnswerWaitMs - elapsed));
    // A key waiting on the sysop's keyboard ends every wait at once; do not spin on it.
    if (!Kit().ByteWaiting() && LocalKeyboard().KeyPending()) WallClock().Sleep(10);
  }
  AnswerCarrierLossEvent();
  return answer;
}

}  // namespace

bool ReadCursorReport(std::string_view bytes, int& row, int& col) {
  for (std::size_t esc = bytes.find('\x1b'); esc != std::string_view::npos; esc = bytes.find('\x1b', esc + 1)) {
    std::size_t at = esc + 1;
    if (at >= bytes.size() || bytes[at++] != '[') continue;
    int r = 0, c = 0;
    if (!ReadNumber(bytes, at, r) || at >= bytes.size() || bytes[at++] != ';') continue;
    if (!ReadNumber(bytes, at, c) || at >= bytes.size() || bytes[at] != 'R') continue;
    row = r, col = c;
    return true;
  }
  return false;
}

void DetectCallerEncoding(int row, int col) {
  if (Session.EncodingForced != 0 || Session.LocalMode != 0 || Session.AnsiMode != kOn) return;
  Session.Utf8Caller = kOff;  // the probe goes out as raw bytes
  // Near the right edge the probe would wrap; it is drawn at the row's start instead.
  bool in_place = row > 0 && col > 0 && col <= 78;
  int start = in_place ? col : 1;
  std::string to_start = in_place ? CursorTo(row, col) : std::string("\r");
  PurgeCallerInput();
  SendToCaller((in_place ? std::string() : to_start) + std::string(kProbe) + "\x1b[6n");

  int after_row = 0, after_col = 0;
  bool answered = ReadCursorReport(AwaitAnswer(), after_row, after_col);
  int drawn = answered ? after_col - start : 2;
  if (answered && drawn == 1) Session.Utf8Caller = kOn;
  if (drawn < 1 || drawn > 2) drawn = 2;
  // The answer's row is right even if the probe made the screen scroll.
  if (answered) to_start = CursorTo(after_row, start);
  PurgeCallerInput();
  // Raw blanks: Utf8Caller may already be on, and blanks are the same bytes either way.
  SendToCaller(to_start + std::string(static_cast<std::size_t>(drawn), ' ') + to_start);
}
