// The sysop's local console: the text screen, the "CONS:" device with its ANSI driver, and the display.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/display.h"
#include "platform/text_screen.h"

namespace platform {

// Every operation changes the cells; the display is drawn once per burst of output: when the
// door is about to wait (Flush), and while output goes on without a pause, once every
// kBurstMilliseconds. A cell changed is never lost, only drawn with the next update.
class LocalConsole {
 public:
  static constexpr std::int64_t kBurstMilliseconds = 20;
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
  // Bytes written to the "CONS:" device: interpreted by the ANSI console driver.
  void WriteDevice(std::string_view bytes);
  void Redraw();  // draws now, whatever changed or not
  void Flush();   // draws what changed since the last update

  TextScreen& Screen() { return screen_; }
  Display& Output() { return *display_; }
  void SetDisplay(Display& display) { display_ = &display; }

 private:
  void Present();
  TextScreen screen_;
  AnsiInterpreter ansi_;
  Display* display_;
  MillisecondClock now_;
  bool changed_ = false;
  std::int64_t changed_since_ = 0;  // when the first change not yet drawn came
};

}  // namespace platform
