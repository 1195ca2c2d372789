// The ANSI console driver: the ANSI.SYS dialect BBS art is drawn for, turned into cells.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal/text_screen.h"

namespace tessera::platform {

// Cursor position H and f, moves A B C D, save and restore s u, erase J and K (2J also homes),
// colours m with 0, 1, 5, 7, 30-37 and 40-47; CR, LF, BS, TAB, BEL; wrap at column 80.
// Any other or malformed sequence is swallowed, never drawn.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(TextScreen& screen) : screen_(screen) {}
  void Feed(std::string_view bytes);

  // Feed for a screen that keeps no cells, with the text between sequences taken a run at a time.
  // Stops just past the first clear of the whole 25-row screen and gives how far it got; npos
  // when it took all the bytes without one.
  std::size_t Skim(std::string_view bytes);
  // Takes every state but the screen from another interpreter.
  void Adopt(const AnsiInterpreter& other);

  static constexpr int kMaxParams = 16;

 private:
  enum class State : std::uint8_t { Ground, Escape, CsiParam };

  void Step(std::uint8_t byte);
  // The bytes a run at a time: text between controls as one run, and a whole sequence of digits
  // and separators in one pass; everything else, and a sequence cut by the end of the bytes,
  // byte by byte. With stop_at_clear, stops just past a clear of the whole screen.
  std::size_t Run(std::string_view bytes, bool stop_at_clear);
  // A whole plain CSI sequence at `at` (an ESC), carried out; its end, or nullptr when it is not
  // whole in the bytes or holds anything but digits and separators.
  const char* TakeSequence(const char* at, const char* end);
  std::uint8_t ColourAttribute() const;
  void LoadColourFromScreen();

  TextScreen& screen_;
  State state_ = State::Ground;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;       // parameters begun so far (a separator begins the next)
  bool malformed_ = false;    // private marker, intermediate, ':' or too many parameters
  bool bold_ = false, blink_ = false, reverse_ = false;
  int foreground_ = 7, background_ = 0;  // PC colour numbers 0-7
  std::uint8_t last_attribute_ = 0x07;   // what the last colour sequence set
  int saved_row_ = 1, saved_col_ = 1;
  friend struct AnsiActions;
};

}  // namespace tessera::platform
