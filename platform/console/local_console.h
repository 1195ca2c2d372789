// The sysop's local console: the text screen, the "CONS:" device with its ANSI driver, and the display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/ansi_interpreter.h"
#include "platform/console/display.h"
#include "platform/linux/descriptor.h"
#include "platform/terminal/text_screen.h"

namespace tessera::platform {

// Every operation changes the cells; the display is drawn once per burst of output: when the
// door is about to wait (Flush), and while output goes on without a pause, once every
// kBurstMilliseconds. A cell changed is never lost, only drawn with the next update.
//
// While nobody looks (the display is not attached) the operations are kept rather than carried
// out, and the cells are rebuilt from them when someone needs them: a display attaches, or
// Screen() is asked for. A shadow screen that keeps no cells follows them meanwhile, so what is
// kept starts at the last point that alone rebuilds the same cells: a clear of the whole screen,
// or a point the whole screen has scrolled all its rows past since. Past kBacklogBytes or kBacklogOps
// what is kept is carried out after all, and keeping starts afresh.
//
// A file written to the device (BeginDeviceFile) is kept as where its bytes are in the file, not
// as the bytes, and not followed: a screen file of megabytes then costs nobody's console nothing
// while it goes to the caller, and is read again from the file (a descriptor of the console's own)
// only when the cells are rebuilt. The shadow does not know the screen after it, so until the next
// rebuild everything is kept as it comes.
class LocalConsole {
 public:
  static constexpr std::int64_t kBurstMilliseconds = 20;
  static constexpr std::size_t kBacklogBytes = 32 * 1024;
  static constexpr std::size_t kBacklogOps = 1024;
  using MillisecondClock = std::function<std::int64_t()>;
  explicit LocalConsole(Display& display, MillisecondClock now = {});

  void Print(std::string_view text);
  void NewLine();
  void Locate(int row, int col);
  void SetColour(int foreground, int background);
  void ClearWindow();
  void SetWindow(int top, int bottom);
  void ShowCursor(bool visible);
  void Bell();
  void WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute);
  // A run of cells along one row, kept as one operation: the status rows are drawn in runs.
  void WriteCells(int row, int col, std::string_view glyphs, std::uint8_t attribute);
  // Bytes written to the "CONS:" device: interpreted by the ANSI console driver.
  void WriteDevice(std::string_view bytes);
  // The bytes that follow go to the device from this file, read from its start in order; the
  // descriptor is only looked at while the file is written (it is duplicated if it is kept).
  void BeginDeviceFile(const Descriptor& file);
  // The next bytes of that file, as WriteDevice takes them.
  void WriteDeviceFile(std::string_view bytes);
  void EndDeviceFile();
  // The two status rows hold the key legend rather than the caller's details.
  void SetLegendShown(bool shown);
  // The text window follows the caller's: `text_rows` rows above the two status rows (23 at
  // least, the PC's 25 rows in all). Rows of the text window kept by both sizes keep their cells;
  // the status rows start blank and are drawn again by whoever changed the size.
  void SetTextRows(int text_rows);
  int Rows() const { return rows_; }
  int TextRows() const { return rows_ - 2; }
  void Redraw();  // draws now, whatever changed or not
  void Flush();   // draws what changed since the last update

  TextScreen& Screen();
  std::size_t KeptBytes() const { return backlog_text_.size(); }  // output kept, not yet carried out
  std::size_t KeptOperations() const { return backlog_.size(); }
  Display& Output() { return *display_; }
  void SetDisplay(Display& display) { display_ = &display; }

 private:
  enum class Kind : std::uint8_t { Print, NewLine, Locate, Colour, Clear, Window, Cursor, WriteCell, Cells, Device, Legend,
                                    FileBytes };
  struct Op {
    Kind kind;
    int a = 0, b = 0, c = 0, d = 0;        // FileBytes: a is the file in kept_files_
    std::uint32_t offset = 0, length = 0;  // the op's text in backlog_text_; FileBytes: none
    std::uint64_t file_at = 0, file_length = 0;  // FileBytes: the bytes in the file
  };
  // True when the op is to be kept rather than carried out now.
  bool Keep();
  void Record(const Op& op, std::string_view text = {});
  void Apply(TextScreen& screen, AnsiInterpreter& ansi, const Op& op, std::string_view text);
  void CatchUp();
  // A kept file's bytes, read again and fed to the driver.
  void FeedFile(AnsiInterpreter& ansi, const Op& op) const;
  // The screen is `screen` as of the kept op `first_kept`: the ops before it are dropped.
  void Rebase(const TextScreen& screen, const AnsiInterpreter& ansi, std::size_t first_kept);
  void TakeCandidate();
  void ConsiderCandidate();
  void Present();
  TextScreen screen_;
  AnsiInterpreter ansi_;
  // Follows the kept operations for what a clear of the whole screen leaves behind.
  TextScreen shadow_screen_;
  AnsiInterpreter shadow_ansi_;
  bool shadow_current_ = false;  // the shadow is the screen as of the last op carried out
  bool shadow_known_ = true;     // false from a kept file's bytes, which it did not follow, on
  // The shadow as it was at a kept op, taken while the window is the whole screen: once the whole
  // screen has scrolled all its rows past it, the cells it had do not matter any more.
  TextScreen candidate_screen_;
  AnsiInterpreter candidate_ansi_;
  std::size_t candidate_op_ = kNoCandidate;
  static constexpr std::size_t kNoCandidate = static_cast<std::size_t>(-1);
  std::vector<Op> backlog_;
  std::string backlog_text_;
  std::vector<Descriptor> kept_files_;  // the files kept FileBytes ops read from
  const Descriptor* device_file_ = nullptr;  // the file being written to the device
  std::uint64_t device_file_at_ = 0;         // how far into it
  bool device_file_kept_ = false;            // its descriptor is the last of kept_files_
  Display* display_;
  MillisecondClock now_;
  int rows_ = kScreenRows;
  bool changed_ = false;
  std::int64_t changed_since_ = 0;  // when the first change not yet drawn came
};

}  // namespace tessera::platform
