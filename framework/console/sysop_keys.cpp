/*
 * Maps a local key code to a change in the visit: the caller's minutes or security level, a host
 * flag, the local display, a chat, a shell or the end of the door. The handler's result tells the
 * waiting input whether to stop; a key that only changes state lets it go on. A second pair of
 * functions brackets an interruption: the first takes the screen, cursor and typed answer before
 * it, the second puts them back afterwards.
 */
#include "framework/console/sysop_keys.h"

#include <string>

#include "framework/console/chat.h"
#include "framework/console/dos_shell.h"
#include "framework/console/prompted_input.h"
#include "framework/console/screen_file.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/lifecycle/end_door.h"
#include "framework/output/colour_write.h"
#include "framework/core/visit_clock.h"
#include "framework/output/status_line.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

namespace {

// Extended keys carry their scan code in the high byte and zero in the low one, so F3, scan code
// 0x3D, is 0x3D00. Esc is a plain character and keeps its ASCII value.
enum KeyCodes : std::uint16_t {
  kEsc = 27,
  kAltX = 0x2D00,
  kAltN = 0x3100,
  kF3 = 0x3D00,
  kF4 = 0x3E00,
  kF5 = 0x3F00,
  kF7 = 0x4100,
  kF8 = 0x4200,
  kF9 = 0x4300,
  kF10 = 0x4400,
  kHome = 0x4700,
  kUp = 0x4800,
  kLeft = 0x4B00,
  kRight = 0x4D00,
  kDown = 0x5000,
};

void Toggle(bool& flag) { flag = !flag; }

// The legend is marked as not shown before the toggle, so a flag key does not act on a legend left
// showing.
void ToggleHostFlag(VisitState& visit, bool& flag) {
  Toggle(flag);
  visit.console.HelpLegendShown = false;
  ToggleKeyLegend(visit);
}

// The same letter twice goes back to a blank, and the other letter replaces the first: X then N
// leaves N. Under a host outside the PCBoard family the flag stays as it was.
void ToggleNextFlag(VisitState& visit, const char* letter) {
  if (PcboardHost(visit.caller.DropFileKind))
    visit.caller.SysopNextFlag = visit.caller.SysopNextFlag == letter ? " " : letter;
  if (visit.caller.LocalDisplay) UpdateStatusLine(visit);
}

}  // namespace

void SaveScreen(VisitState& visit, std::vector<std::uint16_t>& buffer, std::int16_t page, std::int16_t mode) {
  platform::SaveTextScreen(visit.Console(), buffer, page, mode);
}

InterruptedAnswer SaveInterruptedAnswer(VisitState& visit) {
  SaveScreen(visit, visit.console.ScreenSaveBuffer, 0, 1);
  // The buffer is copied into the result, so a later save into ScreenSaveBuffer cannot change this
  // one.
  return {visit.console.ScreenSaveBuffer, visit.console.CursorRow, visit.console.CursorCol, visit.console.InputLine};
}

void ResumeInterruptedAnswer(VisitState& visit, const InterruptedAnswer& saved) {
  PressEnter(visit);
  RepaintScreen(visit, saved.screen);
  visit.console.CursorRow = saved.row;
  visit.console.CursorCol = saved.col;
  ColourWrite(visit, "", {.row = visit.console.CursorRow, .column = visit.console.CursorCol});
  // Put back last, so whatever the prompt and the repaint leave in InputLine is overwritten.
  visit.console.InputLine = saved.input;
}

void ToggleLocalDisplay(VisitState& visit) {
  auto& console = visit.Console();
  if (!visit.caller.LocalDisplay) {
    visit.caller.LocalDisplay = true;
    // The window is opened to the full height while the rows below the text area are filled, then
    // narrowed to the text rows.
    console.SetWindow(1, console.Rows());
    for (int row = console.TextRows() + 1; row <= console.Rows(); ++row)
      console.WriteCells(row, 1, std::string(platform::kScreenCols, ' '), 0x70);
    console.ShowCursor(true);
    console.SetColour(7, 0);
    console.SetWindow(1, console.TextRows());
    console.Locate(1, 1);
    console.ShowCursor(true);
    UpdateStatusLine(visit);
  } else {
    visit.caller.LocalDisplay = false;
    // Full height again, so that the clear below takes the status rows too.
    console.SetWindow(1, console.Rows());
    console.SetColour(7, 0);
    console.Locate(1, 1);
    console.ShowCursor(false);
    console.ClearWindow();
  }
}

bool HandleSysopKey(VisitState& visit, std::uint16_t key_code) {
  switch (key_code) {
    case kUp: GiveSysopMinutes(visit, 5); UpdateStatusLine(visit); break;
    case kDown: GiveSysopMinutes(visit, -5); UpdateStatusLine(visit); break;
    case kLeft: --visit.caller.SecurityLevel; UpdateStatusLine(visit); break;
    case kRight: ++visit.caller.SecurityLevel; UpdateStatusLine(visit); break;
    case kEsc:
      if (visit.console.ChatActive) {
        visit.console.InputLine = "\x1b";
        return true;
      }
      // Outside a chat Esc has no effect here, and the answer being typed goes on.
      break;
    case kHome: ToggleKeyLegend(visit); break;
    case kF3: ToggleHostFlag(visit, visit.caller.PrinterOn); break;
    case kF4: ToggleHostFlag(visit, visit.caller.PageBell); break;
    case kF5: DosShell(visit); break;
    case kF7: ToggleHostFlag(visit, visit.caller.CallerAlarm); break;
    case kF8: EndDoor(visit, Farewell::Yes);
    case kF9: ToggleLocalDisplay(visit); break;
    case kF10:
      // F10 during a chat is ignored, so one chat cannot start inside another.
      if (!visit.console.ChatActive) SysopChat(visit);
      break;
    case kAltX: ToggleNextFlag(visit, "X"); break;
    case kAltN: ToggleNextFlag(visit, "N"); break;
    default: break;  // F1, F2, F6, PgUp, PgDn, Ins, Del and the rest do nothing
  }
  return false;
}

}  // namespace tessera::detail
