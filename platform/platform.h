// The platform objects the framework reaches: installed once, by main or by a test.
#pragma once

namespace platform {

class Clock;
class SerialKit;
class LocalConsole;
class Keyboard;

struct Platform {
  Clock* clock = nullptr;
  SerialKit* kit = nullptr;
  LocalConsole* console = nullptr;
  Keyboard* keyboard = nullptr;
};

void Install(const Platform& platform);
const Platform& Os();

}  // namespace platform
