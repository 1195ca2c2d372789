#include "framework/console/screen_file.h"

#include "framework/console/prompted_input.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/output/colour_write.h"
#include "framework/output/output_primitives.h"
#include "platform/dos_services.h"
#include "platform/files.h"

namespace {
constexpr std::size_t kChunk = 256;
}

void ShowScreenFile(std::string name, std::int16_t after_action, std::int16_t abortable) {
  name = TrimBlanks(name);
  if (!platform::FileExists(name)) {
    NewLines(1);
    ColourWrite("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    platform::DelaySeconds(2);
    return;
  }
  auto& console = Console();
  console.SetWindow(1, 25);
  const std::string contents = platform::ReadWholeFile(name);
  std::size_t p = 0;
  while (p < contents.size()) {
    if (Session.LocalMode == 0 && abortable == 1) {
      std::uint8_t c = ReadCallerByte();
      AnswerCarrierLossEvent();
      if (c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ') break;
    }
    if (!LocalKeyboard().ReadKey().empty() && abortable == 1) break;
    std::string_view chunk = std::string_view(contents).substr(p, kChunk);
    p += chunk.size();
    if (Session.LocalDisplay == kOn) console.WriteDevice(chunk);
    if (Session.LocalMode == 0) SendToCaller(chunk);
  }
  console.SetWindow(1, 23);
  if (after_action == 1) PressEnter();
}

void PressEnter() {
  if (Session.CursorRow == platform::kTextRows) NewLines(1);
  std::int16_t saved_row = Session.CursorRow, saved_col = Session.CursorCol;
  if (Session.AnsiMode == kOn) {
    ClearToEol(platform::kTextRows, 1, 0);
    ColourWrite(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, platform::kTextRows, 1, 0, 1, 0, 1);
  } else {
    if (Session.CursorRow < platform::kTextRows) NewLines(1);
    ColourWrite(std::string(27, ' ') + " Press (ENTER) to Continue ", 15, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  Session.SkipInputNewline = 1;
  PromptedInput(80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
  if (Session.AnsiMode == kOn) {
    ClearToEol(platform::kTextRows, 1, 0);
    Session.CursorRow = saved_row;
    Session.CursorCol = saved_col;
  }
}

void RepaintScreen(const std::array<std::uint16_t, platform::kScreenCells>& buffer) {
  ClearScreen(0);
  auto split = [](std::uint16_t cell, std::int16_t& fg, std::int16_t& bg, std::int16_t& blink) {
    platform::UnpackAttribute(static_cast<std::int16_t>(cell >> 8), fg, bg);
    blink = 0;
    if (fg > 15) fg = static_cast<std::int16_t>(fg - 16), blink = 1;
  };
  std::int16_t prev_fg = 0, prev_bg = 0, prev_blink = 0;
  split(buffer[0], prev_fg, prev_bg, prev_blink);
  prev_blink = 0;
  std::string run;
  for (int row = 1; row <= platform::kTextRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      std::uint16_t cell = buffer[static_cast<std::size_t>((row - 1) * platform::kScreenCols + (col - 1))];
      std::string ch(1, static_cast<char>(cell & 0xFF));
      std::int16_t fg = 0, bg = 0, blink = 0;
      split(cell, fg, bg, blink);
      if (fg == prev_fg && bg == prev_bg && blink == prev_blink) {
        run += ch;
      } else {
        ColourWrite(run, prev_fg, prev_bg, prev_blink, 0, 0, 0, 0, 0, 0, 0);
        ColourWrite(ch, fg, bg, blink, 0, 0, 0, 0, 0, 0, 0);
        run.clear();
      }
      prev_fg = fg, prev_bg = bg, prev_blink = blink;
      if (col == platform::kScreenCols) {
        ColourWrite(run, fg, bg, blink, 0, 0, 0, row < platform::kTextRows ? 1 : 0, 0, 0, 0);
        run.clear();
      }
    }
  }
}
