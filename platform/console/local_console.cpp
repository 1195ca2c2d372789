/*
 * Applies text, cursor and device-byte operations to an in-memory screen and draws it on a Display
 * in bursts. Drawing calls first ask Keep: with a display attached the operation goes straight to
 * screen_ and on to Present, otherwise it joins a backlog that CatchUp later replays in order.
 * Meanwhile a shadow screen without cells follows along, so that Rebase can drop operations whose
 * effect has left the screen. Code that touches screen_ directly must run CatchUp first, or older
 * operations would land on top of newer ones.
 */
#include "platform/console/local_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tessera::platform {

LocalConsole::LocalConsole(Display& display, MillisecondClock now)
    : ansi_(screen_),
      shadow_ansi_(shadow_screen_),
      candidate_ansi_(candidate_screen_),
      display_(&display),
      now_(std::move(now)) {
  if (!now_)
    now_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

// True means the caller must record its operation instead of touching screen_; false means the
// backlog has been carried out and screen_ is up to date.
bool LocalConsole::Keep() {
  if (display_->Attached()) {
    CatchUp();
    return false;
  }
  // CatchUp clears this flag, so the shadow is copied afresh from a screen_ that has nothing
  // waiting.
  if (!shadow_current_) {
    shadow_screen_ = screen_;
    shadow_screen_.KeepCells(false);
    shadow_ansi_.Adopt(ansi_);
    shadow_current_ = true;
  }
  if (candidate_op_ == kNoCandidate) TakeCandidate();
  return true;
}

// Remembers the shadow's state just before the next operation to be recorded, as a possible new
// start for the backlog.
void LocalConsole::TakeCandidate() {
  if (!shadow_known_) return;
  if (!shadow_screen_.WholeWindow()) return;
  candidate_screen_ = shadow_screen_;
  candidate_ansi_.Adopt(shadow_ansi_);
  candidate_op_ = backlog_.size();
}

// The ops before the candidate are dropped once the whole screen has scrolled past it.
void LocalConsole::ConsiderCandidate() {
  if (candidate_op_ == kNoCandidate) return;
  if (!shadow_screen_.WholeWindow()) {
    candidate_op_ = kNoCandidate;
    return;
  }
  // With 25 rows, a candidate taken at scroll count 100 is accepted at 125. By then each row it
  // had is gone, so it does not matter that it holds no cells.
  if (shadow_screen_.WholeScreenScrolls() - candidate_screen_.WholeScreenScrolls() < static_cast<std::uint64_t>(rows_)) return;
  Rebase(candidate_screen_, candidate_ansi_, candidate_op_);
}

void LocalConsole::Record(const Op& op, std::string_view text) {
  // The device's bytes were skimmed already; cells leave a screen that keeps none as it was.
  if (shadow_known_ && op.kind != Kind::Device && op.kind != Kind::Cells) Apply(shadow_screen_, shadow_ansi_, op, text);
  // Output written in pieces is kept as one, unless the candidate begins at the new piece.
  if (op.kind == Kind::Device && !backlog_.empty() && backlog_.back().kind == Kind::Device &&
      candidate_op_ != backlog_.size()) {
    // This text is appended right behind that operation's own, so only the length grows: pieces of
    // 5 and 3 bytes become one operation of 8.
    backlog_.back().length += static_cast<std::uint32_t>(text.size());
  } else {
    backlog_.push_back(op);
    backlog_.back().offset = static_cast<std::uint32_t>(backlog_text_.size());
    backlog_.back().length = static_cast<std::uint32_t>(text.size());
  }
  backlog_text_.append(text);
  ConsiderCandidate();
  // Bounds the memory used: past either limit everything is replayed onto screen_, although no
  // display is attached.
  if (backlog_text_.size() > kBacklogBytes || backlog_.size() > kBacklogOps) CatchUp();
}

void LocalConsole::Apply(TextScreen& screen, AnsiInterpreter& ansi, const Op& op, std::string_view text) {
  switch (op.kind) {
    case Kind::Print: screen.Print(text); break;
    case Kind::NewLine: screen.NewLine(); break;
    case Kind::Locate: screen.Locate(op.a, op.b); break;
    case Kind::Colour: screen.SetColour(op.a, op.b); break;
    case Kind::Clear: screen.ClearWindow(); break;
    case Kind::Window: screen.SetWindow(op.a, op.b); break;
    case Kind::Cursor: screen.ShowCursor(op.a != 0); break;
    case Kind::WriteCell:
      screen.WriteCell(op.a, op.b, static_cast<std::uint8_t>(op.c), static_cast<std::uint8_t>(op.d));
      break;
    case Kind::Cells: screen.WriteCells(op.a, op.b, text, static_cast<std::uint8_t>(op.c)); break;
    case Kind::Device: ansi.Feed(text); break;
    case Kind::Legend: screen.SetLegendShown(op.a != 0); break;
    case Kind::FileBytes: FeedFile(ansi, op); break;
  }
}

void LocalConsole::FeedFile(AnsiInterpreter& ansi, const Op& op) const {
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(op.file_length, kBacklogBytes)), '\0');
  for (std::uint64_t done = 0; done < op.file_length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), op.file_length - done));
    // The kept descriptor is a duplicate and shares its file position with the caller's; pread
    // leaves that position alone.
    const ssize_t n = ::pread(kept_files_[static_cast<std::size_t>(op.a)].get(), chunk.data(), want,
                              static_cast<off_t>(op.file_at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shorter now than when it was shown: what is left of it
    ansi.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
}

// Carries out what was kept. The bells in it rang while nobody listened.
void LocalConsole::CatchUp() {
  // Cleared even when nothing is kept, because the caller may now change screen_ behind the
  // shadow's back.
  shadow_current_ = false;
  if (backlog_.empty()) return;
  for (const Op& op : backlog_) Apply(screen_, ansi_, op, std::string_view(backlog_text_).substr(op.offset, op.length));
  backlog_.clear();
  backlog_text_.clear();
  // Only after the replay, since file operations refer to these descriptors by index. The flag
  // below makes the next piece of a file still being shown duplicate its descriptor again.
  kept_files_.clear();
  device_file_kept_ = false;
  shadow_known_ = true;
  candidate_op_ = kNoCandidate;
  screen_.TakeBell();
  changed_ = true;
  changed_since_ = now_();
}

// Makes the given state the backlog's new starting point and drops the operations before
// first_kept; an index past the end drops them all.
void LocalConsole::Rebase(const TextScreen& screen, const AnsiInterpreter& ansi, std::size_t first_kept) {
  first_kept = std::min(first_kept, backlog_.size());
  const std::size_t drop = first_kept < backlog_.size() ? backlog_[first_kept].offset : backlog_text_.size();
  backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(first_kept));
  backlog_text_.erase(0, drop);
  // With offsets 0, 10 and 25 and first_kept 1, the first 10 bytes go and the remaining offsets
  // become 0 and 15.
  for (Op& op : backlog_) op.offset -= static_cast<std::uint32_t>(drop);
  screen_ = screen;
  screen_.KeepCells(true);
  screen_.TakeBell();
  ansi_.Adopt(ansi);
  candidate_op_ = kNoCandidate;
  // Must follow the copies above: screen and ansi may refer to the very candidate that this
  // overwrites.
  TakeCandidate();
}

TextScreen& LocalConsole::Screen() {
  // Whoever asks may change the cells themselves.
  CatchUp();
  return screen_;
}

// The first change only starts the clock; a later one draws once kBurstMilliseconds have passed.
// No timer runs here, so the end of a burst waits for another change, Flush or Redraw.
void LocalConsole::Present() {
  const std::int64_t now = now_();
  if (!changed_) {
    changed_ = true;
    changed_since_ = now;
    return;
  }
  if (now - changed_since_ >= kBurstMilliseconds) Flush();
}

void LocalConsole::Flush() {
  // Without a display the mark stays set, so the change is still drawn by a Flush after one
  // attaches.
  if (!changed_ || !display_->Attached()) return;
  CatchUp();
  // Cleared after CatchUp, which sets it again when it replays anything.
  changed_ = false;
  display_->Draw(screen_);
}

void LocalConsole::Print(std::string_view text) {
  if (Keep()) return Record({Kind::Print}, text);
  screen_.Print(text);
  Present();
  if (screen_.TakeBell()) display_->Beep();
}

void LocalConsole::NewLine() {
  if (Keep()) return Record({Kind::NewLine});
  screen_.NewLine();
  Present();
}

void LocalConsole::Locate(int row, int col) {
  if (Keep()) return Record({Kind::Locate, row, col});
  screen_.Locate(row, col);
  Present();
}

void LocalConsole::SetColour(int foreground, int background) {
  if (Keep()) return Record({Kind::Colour, foreground, background});
  screen_.SetColour(foreground, background);
  Present();
}

void LocalConsole::ClearWindow() {
  if (Keep()) {
    // Under a partial window the rows outside it survive the clear, so the earlier operations
    // still count and this one joins them.
    if (!shadow_known_ || !shadow_screen_.WholeWindow())
      return Record({Kind::Clear});
    shadow_screen_.ClearWindow();
    return Rebase(shadow_screen_, shadow_ansi_, kNoCandidate);
  }
  screen_.ClearWindow();
  Present();
}

void LocalConsole::SetWindow(int top, int bottom) {
  if (Keep()) return Record({Kind::Window, top, bottom});
  screen_.SetWindow(top, bottom);
  Present();
}

void LocalConsole::ShowCursor(bool visible) {
  if (Keep()) return Record({Kind::Cursor, visible ? 1 : 0});
  screen_.ShowCursor(visible);
  Present();
}

void LocalConsole::SetLegendShown(bool shown) {
  if (Keep()) return Record({Kind::Legend, shown ? 1 : 0});
  screen_.SetLegendShown(shown);
  Present();
}

void LocalConsole::SetTextRows(int text_rows) {
  // Two status rows are added to the text rows: 23 gives 25, and smaller requests also end at
  // kScreenRows.
  const int rows = std::clamp(text_rows + 2, kScreenRows, kMaxScreenRows);
  if (rows == rows_) return;
  // Kept operations were meant for the old size: carried out on it first.
  CatchUp();
  // CatchUp returns early on an empty backlog and leaves a candidate of the old size behind.
  candidate_op_ = kNoCandidate;
  // The second argument is the number of text rows both sizes have: 23 when going from 25 rows to
  // 43 or back.
  screen_.Resize(rows, std::min(rows_, rows) - 2);
  rows_ = rows;
  changed_ = true;
  changed_since_ = now_();
}

void LocalConsole::Bell() { display_->Beep(); }

void LocalConsole::WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
  if (Keep()) return Record({Kind::WriteCell, row, col, ch, attribute});
  screen_.WriteCell(row, col, ch, attribute);
  Present();
}

void LocalConsole::WriteCells(int row, int col, std::string_view glyphs, std::uint8_t attribute) {
  if (Keep()) return Record({Kind::Cells, row, col, attribute}, glyphs);
  screen_.WriteCells(row, col, glyphs, attribute);
  Present();
}

void LocalConsole::WriteDevice(std::string_view bytes) {
  if (Keep()) {
    // Skim needs a shadow in step with the output; after unread file bytes a clear cannot be
    // recognised, so everything is kept.
    if (!shadow_known_) return Record({Kind::Device}, bytes);
    // Only what follows the last clear of the whole screen is kept.
    for (std::size_t end = shadow_ansi_.Skim(bytes); end != std::string_view::npos; end = shadow_ansi_.Skim(bytes)) {
      // The shadow has just cleared the whole screen: nothing before it shows any more.
      Rebase(shadow_screen_, shadow_ansi_, kNoCandidate);
      // If a clear ends at byte 40 of 100, the backlog and those 40 bytes are dropped and the
      // other 60 are skimmed in turn.
      bytes.remove_prefix(end);
    }
    if (!bytes.empty()) Record({Kind::Device}, bytes);
    return;
  }
  ansi_.Feed(bytes);
  Present();
  if (screen_.TakeBell()) display_->Beep();
}

// Only a pointer is stored, so the descriptor must stay alive until EndDeviceFile. Its bytes must
// then arrive in file order from the start, because the position is counted, not asked for.
void LocalConsole::BeginDeviceFile(const Descriptor& file) {
  device_file_ = &file;
  device_file_at_ = 0;
  device_file_kept_ = false;
}

void LocalConsole::EndDeviceFile() {
  device_file_ = nullptr;
  device_file_kept_ = false;
}

void LocalConsole::WriteDeviceFile(std::string_view bytes) {
  // Counted even when the bytes are drawn directly, so positions stay right if the display
  // detaches halfway through.
  const std::uint64_t at = std::exchange(device_file_at_, device_file_at_ + bytes.size());
  if (device_file_ == nullptr || !Keep()) return WriteDevice(bytes);
  if (!device_file_kept_) {
    // A duplicate of its own lets the backlog read the file after the caller has closed it.
    Descriptor copy(::fcntl(device_file_->get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return WriteDevice(bytes);  // kept as bytes, and followed, after all
    kept_files_.push_back(std::move(copy));
    device_file_kept_ = true;
  }
  // The shadow has not seen these bytes, so its state is unknown and nothing can be trimmed until
  // CatchUp.
  shadow_known_ = false;
  candidate_op_ = kNoCandidate;
  const int file = static_cast<int>(kept_files_.size() - 1);
  Op* last = backlog_.empty() ? nullptr : &backlog_.back();
  // A piece that continues the last one extends it: 4096 bytes at 0, then 4096 at 4096, become one
  // operation of 8192.
  if (last != nullptr && last->kind == Kind::FileBytes && last->a == file && last->file_at + last->file_length == at) {
    last->file_length += bytes.size();
  } else {
    Op op{Kind::FileBytes, file};
    op.offset = static_cast<std::uint32_t>(backlog_text_.size());
    op.file_at = at;
    op.file_length = bytes.size();
    backlog_.push_back(op);
  }
  // Only the count matters here, as file bytes take no room in backlog_text_.
  if (backlog_.size() > kBacklogOps) CatchUp();
}

// Unlike Flush, draws even when nothing has changed.
void LocalConsole::Redraw() {
  changed_ = false;
  if (!display_->Attached()) return;
  CatchUp();
  changed_ = false;
  display_->Draw(screen_);
}

}  // namespace tessera::platform
