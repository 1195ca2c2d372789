#include "framework/console/screen_file.h"

#include <algorithm>
#include <string_view>

#include "framework/console/prompted_input.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/output/colour_write.h"
#include "framework/output/caller_input.h"
#include "framework/output/output_primitives.h"
#include "platform/linux/descriptor.h"
#include "platform/machine/dos_services.h"
#include "platform/linux/files.h"

namespace tessera::detail {

namespace {

// A screen file goes out in runs, and the abort keys are looked for before each run. A run starts
// as one chunk and doubles while the line takes it at once (no key can have come in meanwhile that
// a smaller run would have seen much sooner), up to the longest run, which is also all of the file
// the door holds. A run the line held back longer than kQuickRunMs means a slow line: there every
// run is one chunk, so a key stops the display within a chunk's time. On a terminal the longest
// run (kLongestRun) stays below what its buffer takes at once, so the caller's side reads one run
// while the door draws the next on the console, instead of the door waiting for room; a line that
// takes more in one write (a socket) is given runs of that, each sent as it lies in the buffer.
constexpr std::size_t kChunk = 256;
constexpr std::size_t kLongestRun = 32 * 1024;
constexpr std::int64_t kQuickRunMs = 10;

// The file read ahead of the runs it goes out in: as much at a time as the door holds, so a
// screen that fits is one read. The file ends where it ended when it was opened (as fstat told it),
// without a last read to find that out; a file whose size cannot be told is read to its end.
class ScreenReader {
 public:
  ScreenReader(const platform::RegularFile& file, std::size_t longest)
      : file_(file.fd),
        left_(file.size),
        sized_(left_ > 0),
        // No more than the screen takes: a small one touches no fresh memory beyond its own size.
        buffer_(sized_ ? static_cast<std::size_t>(std::min<std::uintmax_t>(left_, longest)) : longest, '\0') {}

  // The next bytes to show, up to size; empty at the end.
  std::string_view Next(std::size_t size) {
    if (start_ == held_ && !ended_) Refill();
    const std::size_t n = std::min(size, held_ - start_);
    const std::string_view piece(buffer_.data() + start_, n);
    start_ += n;
    return piece;
  }

 private:
  void Refill() {
    start_ = held_ = 0;
    while (held_ < buffer_.size() && !(sized_ && left_ == 0)) {
      const std::size_t want = sized_ ? static_cast<std::size_t>(std::min<std::uintmax_t>(left_, buffer_.size() - held_))
                                      : buffer_.size() - held_;
      const std::size_t n = platform::ReadSome(file_, buffer_.data() + held_, want);
      if (n == 0) break;  // shorter than it was: what there is, is shown
      held_ += n;
      if (sized_) left_ -= n;
    }
    ended_ = held_ == 0 || (sized_ && left_ == 0);
  }

  const platform::Descriptor& file_;
  std::uintmax_t left_;
  bool sized_;
  std::string buffer_;
  std::size_t start_ = 0, held_ = 0;
  bool ended_ = false;
};

// One look at each side, as for every chunk: a caller byte (taken, abort key or not) and a key.
bool AbortRequested(VisitState& visit, std::int16_t abortable) {
  if (!visit.caller.LocalMode && abortable == 1) {
    std::uint8_t c = ReadCallerByte(visit);
    AnswerCarrierLossEvent(visit);
    if (c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ') return true;
  }
  return !visit.LocalKeyboard().ReadKey().empty() && abortable == 1;
}

// A screen goes to the console as the file's bytes, which it keeps as where they are in the file
// while nobody looks, instead of copying and following them (see LocalConsole): a key's answer
// screen, or a title of megabytes, costs a console nobody sees nothing but one descriptor.
class ConsoleFile {
 public:
  ConsoleFile(platform::LocalConsole& console, const platform::RegularFile& file) : console_(console) {
    console_.BeginDeviceFile(file.fd);
  }
  ~ConsoleFile() { console_.EndDeviceFile(); }
  ConsoleFile(const ConsoleFile&) = delete;
  ConsoleFile& operator=(const ConsoleFile&) = delete;
  void Write(std::string_view piece) { console_.WriteDeviceFile(piece); }

 private:
  platform::LocalConsole& console_;
};

}  // namespace

void ShowScreenFile(VisitState& visit, std::string name, std::int16_t after_action, std::int16_t abortable) {
  ShowScreenFile(visit, platform::OpenIfRegular(TrimBlanks(name)), after_action, abortable);
}

void ShowScreenFile(VisitState& visit, const platform::RegularFile& file, std::int16_t after_action, std::int16_t abortable) {
  if (!file.valid()) {
    NewLines(visit, 1);
    ColourWrite(visit, "File not found!", {.foreground = 12, .beep = true, .new_line = true, .centre = true});
    platform::DelaySeconds(visit.os, 2);
    return;
  }
  auto& console = visit.Console();
  console.SetWindow(1, console.Rows());
  const std::size_t longest = std::max(kLongestRun, visit.caller.LocalMode ? 0 : visit.Kit().RunBytes());
  ScreenReader reader(file, longest);
  ConsoleFile to_console(console, file);
  std::size_t run = kChunk;
  // Each run is in hand before the abort keys are looked for, so that no key is taken once the
  // file has nothing more to show.
  for (std::string_view piece = reader.Next(run); !piece.empty(); piece = reader.Next(run)) {
    if (AbortRequested(visit, abortable)) break;
    const std::int64_t start = visit.WallClock().SteadyMilliseconds();
    if (visit.caller.LocalDisplay) to_console.Write(piece);
    if (!visit.caller.LocalMode) SendCp437ToCaller(visit, piece);
    const std::int64_t took = visit.WallClock().SteadyMilliseconds() - start;
    run = took <= kQuickRunMs ? std::min(run * 2, longest) : kChunk;
  }
  console.SetWindow(1, console.TextRows());
  if (after_action == 1) PressEnter(visit);
}

void PressEnter(VisitState& visit) {
  const auto bottom = static_cast<std::int16_t>(TextWindowRows(visit));
  if (visit.console.CursorRow == bottom) NewLines(visit, 1);
  std::int16_t saved_row = visit.console.CursorRow, saved_col = visit.console.CursorCol;
  if (visit.caller.AnsiMode) {
    ClearToEol(visit, bottom, 1, 0);
    ColourWrite(visit, " Press (%}ENTER}) to Continue ",
                {.foreground = 12, .row = bottom, .column = 1, .centre = true, .markers = true});
  } else {
    if (visit.console.CursorRow < bottom) NewLines(visit, 1);
    ColourWrite(visit, std::string(27, ' ') + " Press (ENTER) to Continue ", {});
  }
  visit.console.SkipInputNewline = true;
  PromptedInput(visit, {.foreground = 11, .max_length = 80, .echo = false, .echo_foreground = 0});
  if (visit.caller.AnsiMode) {
    ClearToEol(visit, bottom, 1, 0);
    visit.console.CursorRow = saved_row;
    visit.console.CursorCol = saved_col;
  }
}

void RepaintScreen(VisitState& visit, const std::vector<std::uint16_t>& buffer) {
  ClearScreen(visit, 0);
  if (buffer.empty()) return;
  // The text window's rows, as many as the saved screen had above its status rows.
  const int rows = std::min(TextWindowRows(visit), static_cast<int>(buffer.size()) / platform::kScreenCols - 2);
  auto split = [](std::uint16_t cell, std::int16_t& fg, std::int16_t& bg, std::int16_t& blink) {
    platform::UnpackAttribute(static_cast<std::int16_t>(cell >> 8), fg, bg);
    blink = 0;
    if (fg > 15) fg = static_cast<std::int16_t>(fg - 16), blink = 1;
  };
  std::int16_t prev_fg = 0, prev_bg = 0, prev_blink = 0;
  split(buffer[0], prev_fg, prev_bg, prev_blink);
  prev_blink = 0;
  std::string run;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      std::uint16_t cell = buffer[static_cast<std::size_t>((row - 1) * platform::kScreenCols + (col - 1))];
      std::string ch(1, static_cast<char>(cell & 0xFF));
      std::int16_t fg = 0, bg = 0, blink = 0;
      split(cell, fg, bg, blink);
      if (fg == prev_fg && bg == prev_bg && blink == prev_blink) {
        run += ch;
      } else {
        ColourWrite(visit, run, {.foreground = prev_fg, .background = prev_bg, .blink = prev_blink != 0});
        ColourWrite(visit, ch, {.foreground = fg, .background = bg, .blink = blink != 0});
        run.clear();
      }
      prev_fg = fg, prev_bg = bg, prev_blink = blink;
      if (col == platform::kScreenCols) {
        ColourWrite(visit, run, {.foreground = fg, .background = bg, .blink = blink != 0, .new_line = row < rows});
        run.clear();
      }
    }
  }
}

}  // namespace tessera::detail
