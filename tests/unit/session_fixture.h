// What the guard, status-line, error-log, end-of-visit and command-line tests share: a door's
// defaults on the fake platform, a caller on the line, and reading the local screen back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "framework/core/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/core/command_line.h"
#include "framework/core/door_exit.h"
#include "framework/lifecycle/end_door.h"
#include "framework/core/error_trap.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/output/output_primitives.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

namespace session_fixture {

using namespace tessera;
using namespace tessera::detail;

// An 80-column row with texts at their columns.
inline std::string Layout(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [col, text] : pieces) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return row;
}

inline void DoorDefaults(TestPlatform& os) {
  os.visit.console.CrLf = "\r\n";
  os.visit.caller.LocalDisplay = os.visit.caller.AnsiMode = os.visit.caller.GraphicsCapable = true;
  os.visit.setup.ProgramName = "Harrumph";
  os.visit.setup.ProgramVersion = "v1.0";
  os.visit.clock.InactivityTimeout = 300;
  os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
}

inline void CallerOnLine(TestPlatform& os) {
  os.visit.caller.LocalMode = false;
  os.visit.caller.BaudText = "38400";
  os.visit.caller.ComPort = 1;
  os.visit.caller.DropFileKind = kGtuserBbsKind;  // nothing to write back
  std::int16_t word = 0;
  os.kit.OpenPort(1, word, {}, false);
}

// The caller has this many minutes left from now on, as the visit clock counts them.
inline void MinutesLeftFromNow(TestPlatform& os, std::int16_t minutes) {
  os.visit.caller.MinutesLeft = minutes;
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = static_cast<std::int16_t>(MinuteOfDay(os.clock));
}


struct SessionTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  InDirectory in_dir{dir.path};
  void SetUp() override { DoorDefaults(os); }
  void CallerOnLine() { session_fixture::CallerOnLine(os); }
};

}  // namespace session_fixture
