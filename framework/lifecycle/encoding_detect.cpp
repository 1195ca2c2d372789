#include "framework/lifecycle/encoding_detect.h"

#include <string>

#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"

namespace tessera::detail {

namespace {

// "é" in UTF-8: one cell on a terminal that decodes UTF-8, two (├⌐) on one that shows CP437.
constexpr std::string_view kProbe = "\xC3\xA9";
// A terminal that answered the first question answers the second at once, or never will.
constexpr std::int64_t kAnswerWaitMs = 1000;
constexpr std::size_t kMaxAnswer = 256;
constexpr std::int64_t kDayMs = 86400LL * 1000;
// Black on black: what is drawn while the terminal is measured cannot be seen.
constexpr const char* kHidden = "\x1b[0;30;40m";
// Terminals stop the cursor at their last row and column.
constexpr const char* kFarCorner = "\x1b[999;999H";

std::string CursorTo(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

bool ReadNumber(std::string_view bytes, std::size_t& at, int& value) {
  std::size_t start = at;
  value = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 4)
    value = value * 10 + (bytes[at++] - '0');
  return at > start;
}

}  // namespace

std::vector<CursorReport> ReadCursorReports(std::string_view bytes) {
  std::vector<CursorReport> reports;
  for (std::size_t esc = bytes.find('\x1b'); esc != std::string_view::npos; esc = bytes.find('\x1b', esc + 1)) {
    std::size_t at = esc + 1;
    if (at >= bytes.size() || bytes[at++] != '[') continue;
    int r = 0, c = 0;
    if (!ReadNumber(bytes, at, r) || at >= bytes.size() || bytes[at++] != ';') continue;
    if (!ReadNumber(bytes, at, c) || at >= bytes.size() || bytes[at] != 'R') continue;
    reports.push_back({r, c});
  }
  return reports;
}

bool ReadCursorReport(std::string_view bytes, int& row, int& col) {
  const auto reports = ReadCursorReports(bytes);
  if (reports.empty()) return false;
  row = reports.front().row, col = reports.front().col;
  return true;
}

std::string AwaitCursorReports(VisitState& visit, std::int64_t wait_ms, std::size_t count) {
  std::string answer;
  const std::int64_t start = visit.WallClock().MillisecondsOfDay();
  FlushCallerOutput(visit);
  for (;;) {
    while (answer.size() < kMaxAnswer && visit.Kit().ByteWaiting()) answer += static_cast<char>(visit.Kit().ReadByte());
    // Done as soon as the last answer is whole; what came with it was read with it.
    if (ReadCursorReports(answer).size() >= count) break;
    const std::int64_t elapsed = (visit.WallClock().MillisecondsOfDay() - start + kDayMs) % kDayMs;
    if (elapsed >= wait_ms || answer.size() >= kMaxAnswer || visit.Kit().CarrierGone()) break;
    visit.Kit().WaitForInput(visit.LocalKeyboard(), static_cast<int>(wait_ms - elapsed));
    // A key waiting on the sysop's keyboard ends every wait at once; do not spin on it.
    if (!visit.Kit().ByteWaiting() && visit.LocalKeyboard().KeyPending()) visit.WallClock().Sleep(10);
  }
  AnswerCarrierLossEvent(visit);
  return answer;
}

void DetectCallerEncoding(VisitState& visit, int row, int col) {
  if (visit.caller.LocalMode || !visit.caller.AnsiMode) return;
  const bool probe = !visit.setup.EncodingForced;
  // Near the right edge the probe would wrap; it is drawn at the row's start instead.
  bool in_place = row > 0 && col > 0 && col <= 78;
  int start = in_place ? col : 1;
  std::string to_start = in_place ? CursorTo(row, col) : std::string("\r");
  PurgeCallerInput(visit);
  // The probe is drawn black on black, so the caller never sees it; the screen's size is asked
  // for in the same round trip, from the farthest corner the terminal lets the cursor reach.
  std::string query;
  if (probe) {
    visit.console.Utf8Caller = false;
    query = (in_place ? std::string() : to_start) + kHidden + std::string(kProbe) + "\x1b[6n";
  }
  query += std::string(kFarCorner) + "\x1b[6n";
  SendRawToCaller(visit, query);  // the probe is the same bytes for either terminal

  const auto reports = ReadCursorReports(AwaitCursorReports(visit, kAnswerWaitMs, probe ? 2 : 1));
  if (const std::size_t size_at = probe ? 1 : 0; reports.size() > size_at)
    SetCallerScreen(visit, reports[size_at].row, reports[size_at].col);
  TakeCallerWindowReport(visit);  // a telnet client's own report, when it gave one, is the truth
  const bool answered = probe && !reports.empty();
  int drawn = answered ? reports[0].col - start : 2;
  if (answered && drawn == 1) visit.console.Utf8Caller = true;
  if (drawn < 1 || drawn > 2) drawn = 2;
  // The answer's row is right even if the probe made the screen scroll.
  if (answered) to_start = CursorTo(reports[0].row, start);
  if (!probe && row > 0 && col > 0) to_start = CursorTo(row, col);
  PurgeCallerInput(visit);
  std::string back = to_start;
  if (probe) back += std::string(static_cast<std::size_t>(drawn), ' ') + to_start;
  SendRawToCaller(visit, back + MakeColourSequences(visit, 15, 0).Whole());
}

}  // namespace tessera::detail
