#include "framework/output/status_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/core/number_text.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/core/visit_clock.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/terminal/caller_encoding.h"

namespace tessera::detail {

namespace {

constexpr std::uint8_t kNodeAttribute = 0x4E;   // yellow on red
constexpr std::uint8_t kPlainAttribute = 0x70;  // black on light grey
constexpr std::uint8_t kBlinkAttribute = 0xF0;  // blinking black on light grey
constexpr int kEncodingCol = 54;                // "UTF-8" or "CP437", one blank before HOME=Help

// The status rows are the local screen's last two, under the text window however tall it is.
int FirstRow(const VisitState& visit) { return visit.Console().Rows() - 1; }
int SecondRow(const VisitState& visit) { return visit.Console().Rows(); }

// A status row made whole, blank where nothing is put, then written in as few runs of cells as
// its colours allow: it is drawn at every clear of the screen.
class StatusRow {
 public:
  StatusRow() : glyphs_(platform::kScreenCols, ' '), attributes_(platform::kScreenCols, kPlainAttribute) {}

  // Text into the cells from col, so a full last row never scrolls the screen; what passes column
  // 80 is cut. The column after it.
  int Put(int col, std::string_view text, std::uint8_t attribute) {
    if (col > platform::kScreenCols) return col;
    const std::size_t room = static_cast<std::size_t>(platform::kScreenCols - col + 1);
    const std::string_view shown = text.substr(0, room);
    const int next = col + static_cast<int>(shown.size());
    const std::size_t skipped = col < 1 ? static_cast<std::size_t>(1 - col) : 0;  // before column 1
    if (skipped < shown.size()) {
      const std::size_t at = static_cast<std::size_t>(std::max(col, 1) - 1), n = shown.size() - skipped;
      glyphs_.replace(at, n, shown.substr(skipped));
      std::fill_n(attributes_.begin() + static_cast<std::ptrdiff_t>(at), n, attribute);
    }
    return next;
  }

  void WriteTo(platform::LocalConsole& console, int row) const {
    for (std::size_t start = 0; start < glyphs_.size();) {
      std::size_t end = start + 1;
      while (end < glyphs_.size() && attributes_[end] == attributes_[start]) ++end;
      console.WriteCells(row, static_cast<int>(start) + 1, std::string_view(glyphs_).substr(start, end - start),
                         attributes_[start]);
      start = end;
    }
  }

 private:
  std::string glyphs_;
  std::string attributes_;
};

std::string RightAligned(long value, int width) {
  std::string s = std::to_string(value);
  return s.size() >= static_cast<std::size_t>(width) ? s : std::string(width - s.size(), ' ') + s;
}

// A comma goes in where the digits still to come are a multiple of three: 12345 gets it at i = 2,
// giving 12,345. The width is only a minimum.
std::string WithThousands(long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (value < 0) out = "-" + out;
  return out.size() >= static_cast<std::size_t>(width) ? out : std::string(width - out.size(), ' ') + out;
}

// The length varies with the figure (7 takes three cells with its blanks, 42 takes two), so what
// follows has to start at the column Put returns.
std::string TimesOnText(long times) {
  if (times > 9999) return WithThousands(times, 6);
  if (times >= 1000) return WithThousands(times, 5);
  if (times >= 100) return RightAligned(times, 3);
  if (times >= 10) return RightAligned(times, 2);
  return (times < 0 ? "-" : " ") + std::to_string(times < 0 ? -times : times) + " ";
}

void MinutesAt(StatusRow& row, long minutes) {
  if (minutes > 999)
    row.Put(70, RightAligned(minutes, 4), kPlainAttribute);
  else
    row.Put(71, RightAligned(minutes, 3), kPlainAttribute);
}

int PutNode(const VisitState& visit, StatusRow& row) {
  std::string node = std::to_string(visit.caller.NodeNumber);
  if (visit.caller.NodeNumber < 10) node += ' ';
  return row.Put(1, node, kNodeAttribute);
}

void Finish(VisitState& visit) {
  auto& console = visit.Console();
  console.SetWindow(1, console.TextRows());
  console.SetColour(15, 0);
  console.Locate(visit.console.CursorRow, visit.console.CursorCol);
  console.ShowCursor(true);
}

}  // namespace

void UpdateStatusLine(VisitState& visit) {
  if (!visit.caller.LocalDisplay) return;
  auto& console = visit.Console();
  console.ShowCursor(false);
  console.SetWindow(1, console.Rows());
  visit.console.HelpLegendShown = false;
  console.SetLegendShown(false);
  StatusRow first, second;

  int col = PutNode(visit, first);
  std::string who = "(" + visit.caller.BaudText + (!visit.caller.LocalMode && visit.caller.ErrorCorrecting ? "E" : "") +
                    ") " + platform::Utf8TextToCp437(platform::HostTextToUtf8(visit.caller.UserName));
  // The cells are CP437; the door's own name is UTF-8, as its source is.
  std::string title = visit.setup.StatusTitle.empty()
                          ? platform::Utf8TextToCp437(visit.setup.ProgramName + visit.setup.ProgramVersion)
                          : visit.setup.StatusTitle;
  int width = static_cast<int>(title.size());
  int name_col = (79 - width) / 2;
  // A long caller name is cut to leave a blank before the door's name, which stays centred;
  // only a door name too long for that moves right, after the caller's.
  const int room = name_col - 1 - col;
  if (room >= 8 && static_cast<int>(who.size()) > room) who.resize(static_cast<std::size_t>(room));
  col = first.Put(col, who, kPlainAttribute);
  if (col >= name_col) name_col = col + 2;
  // A door's own text stops a blank short of the minutes used.
  if (!visit.setup.StatusTitle.empty()) title.resize(std::min<std::size_t>(title.size(), std::max(68 - name_col, 0)));
  first.Put(name_col, title, kPlainAttribute);
  MinutesAt(first, MinutesUsedNow(visit));
  if (PcboardHost(visit.caller.DropFileKind))
    first.Put(74, visit.caller.SysopNextFlag.empty() ? std::string(" ") : visit.caller.SysopNextFlag.substr(0, 1), kBlinkAttribute);
  first.Put(75, visit.caller.CallTime, kPlainAttribute);

  second.Put(1, visit.caller.AnsiMode ? "G" : "A", kPlainAttribute);
  second.Put(3, "(" + visit.caller.LastDateCalled + ")  ", kPlainAttribute);
  // Nothing sets the figure in Sec( ); it stays 0 as hosts have always seen it.
  second.Put(15, "Sec(0)=" + std::to_string(visit.caller.SecurityLevel), kPlainAttribute);
  col = second.Put(27, "Times On=" + TimesOnText(visit.caller.TimesOn), kPlainAttribute);
  col = second.Put(col, "  Up:Dn=" + std::to_string(visit.caller.TotalUploads) + ":" + std::to_string(visit.caller.TotalDownloads),
                   kPlainAttribute);
  // The caller's encoding sits in the gap before the help hint, when the counts leave it free.
  if (!visit.caller.LocalMode && col < kEncodingCol)
    second.Put(kEncodingCol, visit.console.Utf8Caller ? "UTF-8" : "CP437", kPlainAttribute);
  second.Put(60, "HOME=Help", kPlainAttribute);
  MinutesAt(second, MinutesRemainingNow(visit));
  second.Put(75, HourMinuteText(visit.WallClock()), kPlainAttribute);
  first.WriteTo(console, FirstRow(visit));
  second.WriteTo(console, SecondRow(visit));
  Finish(visit);
}

void ToggleKeyLegend(VisitState& visit) {
  if (visit.console.HelpLegendShown) {
    visit.console.HelpLegendShown = false;
    if (visit.caller.LocalDisplay) UpdateStatusLine(visit);
    return;
  }
  visit.console.HelpLegendShown = true;
  if (!visit.caller.LocalDisplay) return;
  auto& console = visit.Console();
  console.SetWindow(1, console.Rows());
  console.ShowCursor(false);
  console.SetLegendShown(true);
  StatusRow first, second;
  int col = PutNode(visit, first);
  std::string legend;
  if (PcboardHost(visit.caller.DropFileKind))
    legend = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' + " = Time-   " +
             '\x1a' + " = Level+   " + '\x1b' + " = Level-";
  else
    legend = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " + '\x1a' +
             " = Add Level     " + '\x1b' + " = Subtract Level ";
  first.Put(col, legend, kPlainAttribute);
  second.Put(1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat", kPlainAttribute);
  second.Put(12, visit.caller.PrinterOn ? "Y" : "N", kPlainAttribute);
  second.Put(24, visit.caller.PageBell ? "Y" : "N", kPlainAttribute);
  second.Put(47, visit.caller.CallerAlarm ? "Y" : "N", kPlainAttribute);
  first.WriteTo(console, FirstRow(visit));
  second.WriteTo(console, SecondRow(visit));
  Finish(visit);
}

}  // namespace tessera::detail
