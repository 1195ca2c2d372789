// The small machine-level services the framework calls: waits, the quiet existence test,
// attributes, the local screen's cell operations, the banner and the keyboard flush.
#pragma once

#include <array>
#include <vector>
#include <cstdint>
#include <string>

#include "platform/machine/platform.h"
#include "platform/terminal/banner_font.h"
#include "platform/terminal/text_screen.h"

namespace tessera::platform {

// Puts everything written on the caller's line and the sysop's console. Every wait but the one
// for the caller's next key (a pause, another node's lock, a child such as the sysop's shell)
// starts with it, or what the door wrote before the wait reaches them only after it.
void ShowWhatWasWritten(const Platform& os);
// Waits this long on the clock, with what was written shown first.
void Pause(const Platform& os, std::int64_t milliseconds);
// Sleeps n units of 18 timer ticks.
void DelaySeconds(const Platform& os, std::int16_t n);
// As DelaySeconds, but a key on the local keyboard ends the wait early (the key stays waiting).
void DelaySecondsOrKey(const Platform& os, std::int16_t n);
void FlushKeyboard(Keyboard& keyboard);
void PackAttribute(std::int16_t foreground, std::int16_t background, std::int16_t& attribute);
void UnpackAttribute(std::int16_t attribute, std::int16_t& foreground, std::int16_t& background);
// Blanks the cell left of the local cursor (or the last cell of the row above) and reports it.
void EraseBehindCursor(LocalConsole& console, std::int16_t& row, std::int16_t& col);
// Copies the 2000 cells of the local screen (page 0; copy mode 1).
void SaveTextScreen(LocalConsole& console, std::vector<std::uint16_t>& buffer, std::int16_t page, std::int16_t mode);
// Each character of text as an 8 x 8 block of the fill character, written cell by cell.
void BannerText(LocalConsole& console, const std::string& text, const std::string& fill, std::int16_t row,
                std::int16_t col, std::int16_t attribute);

}  // namespace tessera::platform
