// The caller as the drop file and the terminal describe them: read-only.
#pragma once

#include <cstdint>
#include <string>

#include "tessera/dates.h"
#include "tessera/door.h"
#include "tessera/input.h"

namespace tessera {

struct CallerView {
  std::string name{};      // as CallerName gives it: UTF-8, decided once ("SYSOP" in a local run)
  std::string alias{};     // the handle, where the drop file has one; else empty
  std::string location{};  // "calling from"
  int node = 0;
  std::int32_t security_level = 0;
  // The minutes the caller has left, measured when the view was taken: the host's limit less the
  // minutes spent in the door, with what the sysop gave or took. The visit ends when it reaches 0.
  int minutes_left = 0;
  // The host's drop file says the terminal takes ANSI, until DetectTerminal has asked the terminal:
  // from then on, whether it answered.
  bool ansi = false;
  bool utf8 = false;  // the terminal decodes UTF-8
  ScreenSize screen{};  // as CallerScreen gives it
  // The drop file's dates (not known where the host's format has none, or it is no date).
  Date last_call{};              // the caller's call before this one
  std::string last_call_time{};  // its time of day, "HH:MM", as the drop file gives it; else ""
  Date birth_date{};  // never after today: a two-digit year is the one before
  Date expires{};  // when the caller's subscription runs out
};

// The caller's view now: every call measures the minutes left afresh.
CallerView Caller(Door& door);
// The minutes left, measured now.
int MinutesLeft(Door& door);

}  // namespace tessera
