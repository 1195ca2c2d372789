#include "framework/console/sysop_keys.h"

#include "framework/console/chat.h"
#include "framework/console/dos_shell.h"
#include "framework/console/prompted_input.h"
#include "framework/console/screen_file.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/lifecycle/end_door.h"
#include "framework/output/colour_write.h"
#include "framework/lifecycle/visit_clock.h"
#include "framework/output/status_line.h"
#include "platform/machine/dos_services.h"

namespace tessera::detail {

namespace {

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

void Toggle(std::int16_t& flag) { flag = flag == kOn ? kOff : kOn; }

void ToggleHostFlag(std::int16_t& flag) {
  Toggle(flag);
  CurrentVisit().console.HelpLegendShown = 0;
  ToggleKeyLegend();
}

void ToggleNextFlag(const char* letter) {
  if (PcboardHost(CurrentVisit().caller.DropFileKind))
    CurrentVisit().caller.SysopNextFlag = CurrentVisit().caller.SysopNextFlag == letter ? " " : letter;
  if (CurrentVisit().caller.LocalDisplay == kOn) RedrawStatusLine();
}

}  // namespace

void SaveScreen(std::array<std::uint16_t, platform::kScreenCells>& buffer, std::int16_t page, std::int16_t mode) {
  platform::SaveTextScreen(buffer, page, mode);
}

InterruptedAnswer SaveInterruptedAnswer() {
  SaveScreen(CurrentVisit().console.ScreenSaveBuffer, 0, 1);
  return {CurrentVisit().console.ScreenSaveBuffer, CurrentVisit().console.CursorRow, CurrentVisit().console.CursorCol, CurrentVisit().console.InputLine};
}

void ResumeInterruptedAnswer(const InterruptedAnswer& saved) {
  PressEnter();
  RepaintScreen(saved.screen);
  CurrentVisit().console.CursorRow = saved.row;
  CurrentVisit().console.CursorCol = saved.col;
  ColourWrite("", 15, 0, 0, 0, CurrentVisit().console.CursorRow, CurrentVisit().console.CursorCol, 0, 0, 0, 0);
  CurrentVisit().console.InputLine = saved.input;
}

void ToggleLocalDisplay() {
  auto& console = Console();
  if (CurrentVisit().caller.LocalDisplay == kOff) {
    CurrentVisit().caller.LocalDisplay = kOn;
    console.SetWindow(1, 25);
    for (int row = platform::kTextRows + 1; row <= platform::kScreenRows; ++row)
      for (int col = 1; col <= platform::kScreenCols; ++col) console.WriteCell(row, col, ' ', 0x70);
    console.ShowCursor(true);
    console.SetColour(7, 0);
    console.SetWindow(1, platform::kTextRows);
    console.Locate(1, 1);
    console.ShowCursor(true);
    RedrawStatusLine();
  } else {
    CurrentVisit().caller.LocalDisplay = kOff;
    console.SetWindow(1, 25);
    console.SetColour(7, 0);
    console.Locate(1, 1);
    console.ShowCursor(false);
    console.ClearWindow();
  }
}

bool HandleSysopKey(std::uint16_t key_code) {
  switch (key_code) {
    case kUp: GiveSysopMinutes(5); RedrawStatusLine(); break;
    case kDown: GiveSysopMinutes(-5); RedrawStatusLine(); break;
    case kLeft: --CurrentVisit().caller.SecurityLevel; RedrawStatusLine(); break;
    case kRight: ++CurrentVisit().caller.SecurityLevel; RedrawStatusLine(); break;
    case kEsc:
      if (CurrentVisit().console.ChatActive == 1) {
        CurrentVisit().console.InputLine = "\x1b";
        return true;
      }
      break;
    case kHome: ToggleKeyLegend(); break;
    case kF3: ToggleHostFlag(CurrentVisit().caller.PrinterOn); break;
    case kF4: ToggleHostFlag(CurrentVisit().caller.PageBell); break;
    case kF5: DosShell(); break;
    case kF7: ToggleHostFlag(CurrentVisit().caller.CallerAlarm); break;
    case kF8: EndDoor(Farewell::Yes);
    case kF9: ToggleLocalDisplay(); break;
    case kF10:
      if (CurrentVisit().console.ChatActive != 1) SysopChat();
      break;
    case kAltX: ToggleNextFlag("X"); break;
    case kAltN: ToggleNextFlag("N"); break;
    default: break;  // F1, F2, F6, PgUp, PgDn, Ins, Del and the rest do nothing
  }
  return false;
}

}  // namespace tessera::detail
