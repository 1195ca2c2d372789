// Where the local screen's cells are drawn: the sysop's terminal, or nowhere.
#pragma once

namespace tessera::platform {

class TextScreen;

class Display {
 public:
  virtual ~Display() = default;
  virtual void Draw(const TextScreen& screen) = 0;  // changed cells only
  virtual void Beep() = 0;
  virtual void Suspend() = 0;  // hand the terminal to another program (the shell)
  virtual void Resume() = 0;   // take it back; the next Draw paints everything
  virtual bool Attached() = 0; // a sysop is looking at it
};

// No sysop terminal: the cells are kept, nothing is drawn.
class HeadlessDisplay final : public Display {
 public:
  void Draw(const TextScreen&) override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  bool Attached() override { return false; }
};

}  // namespace tessera::platform
