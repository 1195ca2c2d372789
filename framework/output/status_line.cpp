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

// Writes into the cells, so a full last row never scrolls the screen; what passes column 80 is cut.
int Put(const VisitState& visit, int row, int col, const std::string& text, std::uint8_t attribute) {
  if (col > platform::kScreenCols) return col;
  const std::size_t room = static_cast<std::size_t>(platform::kScreenCols - col + 1);
  const std::string_view shown = std::string_view(text).substr(0, room);
  visit.Console().WriteCells(row, col, shown, attribute);
  return col + static_cast<int>(shown.size());
}

std::string RightAligned(long value, int width) {
  std::string s = std::to_string(value);
  return s.size() >= static_cast<std::size_t>(width) ? s : std::string(width - s.size(), ' ') + s;
}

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

std::string TimesOnText(long times) {
  if (times > 9999) return WithThousands(times, 6);
  if (times >= 1000) return WithThousands(times, 5);
  if (times >= 100) return RightAligned(times, 3);
  if (times >= 10) return RightAligned(times, 2);
  return (times < 0 ? "-" : " ") + std::to_string(times < 0 ? -times : times) + " ";
}

void MinutesAt(const VisitState& visit, int row, long minutes) {
  if (minutes > 999)
    Put(visit, row, 70, RightAligned(minutes, 4), kPlainAttribute);
  else
    Put(visit, row, 71, RightAligned(minutes, 3), kPlainAttribute);
}

void BlankStatusRows(const VisitState& visit) {
  std::string blanks(80, ' ');
  Put(visit, FirstRow(visit), 1, blanks, kPlainAttribute);
  Put(visit, SecondRow(visit), 1, blanks, kPlainAttribute);
}

int PutNode(VisitState& visit) {
  std::string node = std::to_string(visit.caller.NodeNumber);
  if (visit.caller.NodeNumber < 10) node += ' ';
  return Put(visit, FirstRow(visit), 1, node, kNodeAttribute);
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
  BlankStatusRows(visit);

  int col = PutNode(visit);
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
  col = Put(visit, FirstRow(visit), col, who, kPlainAttribute);
  if (col >= name_col) name_col = col + 2;
  // A door's own text stops a blank short of the minutes used.
  if (!visit.setup.StatusTitle.empty()) title.resize(std::min<std::size_t>(title.size(), std::max(68 - name_col, 0)));
  Put(visit, FirstRow(visit), name_col, title, kPlainAttribute);
  MinutesAt(visit, FirstRow(visit), MinutesUsedNow(visit));
  if (PcboardHost(visit.caller.DropFileKind))
    Put(visit, FirstRow(visit), 74, visit.caller.SysopNextFlag.empty() ? std::string(" ") : visit.caller.SysopNextFlag.substr(0, 1), kBlinkAttribute);
  Put(visit, FirstRow(visit), 75, visit.caller.CallTime, kPlainAttribute);

  Put(visit, SecondRow(visit), 1, visit.caller.AnsiMode ? "G" : "A", kPlainAttribute);
  Put(visit, SecondRow(visit), 3, "(" + visit.caller.LastDateCalled + ")  ", kPlainAttribute);
  // Nothing sets the figure in Sec( ); it stays 0 as hosts have always seen it.
  Put(visit, SecondRow(visit), 15, "Sec(0)=" + std::to_string(visit.caller.SecurityLevel), kPlainAttribute);
  col = Put(visit, SecondRow(visit), 27, "Times On=" + TimesOnText(visit.caller.TimesOn), kPlainAttribute);
  col = Put(visit, SecondRow(visit), col,
            "  Up:Dn=" + std::to_string(visit.caller.TotalUploads) + ":" + std::to_string(visit.caller.TotalDownloads),
            kPlainAttribute);
  // The caller's encoding sits in the gap before the help hint, when the counts leave it free.
  if (!visit.caller.LocalMode && col < kEncodingCol)
    Put(visit, SecondRow(visit), kEncodingCol, visit.console.Utf8Caller ? "UTF-8" : "CP437", kPlainAttribute);
  Put(visit, SecondRow(visit), 60, "HOME=Help", kPlainAttribute);
  MinutesAt(visit, SecondRow(visit), MinutesRemainingNow(visit));
  Put(visit, SecondRow(visit), 75, HourMinuteText(visit.WallClock()), kPlainAttribute);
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
  BlankStatusRows(visit);
  int col = PutNode(visit);
  std::string legend;
  if (PcboardHost(visit.caller.DropFileKind))
    legend = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' + " = Time-   " +
             '\x1a' + " = Level+   " + '\x1b' + " = Level-";
  else
    legend = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " + '\x1a' +
             " = Add Level     " + '\x1b' + " = Subtract Level ";
  Put(visit, FirstRow(visit), col, legend, kPlainAttribute);
  Put(visit, SecondRow(visit), 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat", kPlainAttribute);
  Put(visit, SecondRow(visit), 12, visit.caller.PrinterOn ? "Y" : "N", kPlainAttribute);
  Put(visit, SecondRow(visit), 24, visit.caller.PageBell ? "Y" : "N", kPlainAttribute);
  Put(visit, SecondRow(visit), 47, visit.caller.CallerAlarm ? "Y" : "N", kPlainAttribute);
  Finish(visit);
}

}  // namespace tessera::detail
