// The sysop's local console: the text screen, the "CONS:" device with its ANSI driver, and the display.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/display.h"
#include "platform/text_screen.h"

namespace platform {

// Every operation changes the cells and then draws them, so the sysop sees output at once.
class LocalConsole {
 public:
  explicit LocalConsole(Display& display);

  void Print(std::string_view text);
  void NewLine();
  void Locate(int row, int col);
  void SetColour(int foreground, int background);
  void ClearWindow();
  void SetWindow(int top, int bottom);
  void ShowCursor(bool visible);
  void Bell();
  void WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attribute);
  // Bytes written to the "CONS:" device: interpreted by the ANSI console driver.
  void WriteDevice(std::string_view bytes);
  void Redraw();

  TextScreen& Screen() { return screen_; }
  Display& Output() { return *display_; }
  void SetDisplay(Display& display) { display_ = &display; }

 private:
  void Present();
  TextScreen screen_;
  AnsiInterpreter ansi_;
  Display* display_;
};

}  // namespace platform
