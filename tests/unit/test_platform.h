// A whole fake platform for unit tests: clock, serial kit, keyboard and a headless console, a
// fresh visit of its own, and the layers' hooks connected as RunDoor connects them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/api/visit.h"
#include "framework/console/visit_hooks.h"
#include "framework/core/session_record.h"
#include "platform/console/display.h"
#include "platform/linux/door_error.h"
#include "platform/linux/fakes/fake_clock.h"
#include "platform/linux/fakes/fake_keyboard.h"
#include "platform/linux/fakes/fake_serial_kit.h"
#include "platform/linux/fakes/fake_system_log.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

struct TestPlatform {
  // The visit the test's pieces work on, as RunDoor owns one for a real visit; a door's calls
  // take it as a Door (door()).
  detail::Visit whole;
  VisitState& visit = whole.state;
  platform::FakeClock clock;
  platform::FakeSerialKit kit{clock};
  platform::FakeKeyboard keyboard{clock};
  platform::HeadlessDisplay display;
  platform::LocalConsole console{display};
  platform::FakeSystemLog system_log;

  TestPlatform() { Connect(); }
  // A visit that starts again from nothing, connected as the first was.
  void FreshVisit() {
    visit = VisitState{};
    Connect();
  }
  // The fakes handed to the visit, and the layers' hooks connected, as RunDoor does.
  void Connect() {
    GivePlatform(visit, {.clock = &clock, .kit = &kit, .console = &console, .keyboard = &keyboard, .system_log = &system_log});
    ConnectVisitHooks(visit);
  }
  Door door() { return DoorAccess::Make(whole); }
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;
};

// A sysop looking at the console all along: it is drawn as it goes, not kept for a rebuild.
struct LookingDisplay final : platform::Display {
  void Draw(const platform::TextScreen&) override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  bool Attached() override { return true; }
};

// A caller with an ANSI terminal on port 1, 60 minutes left from the fake clock's now, the door's
// 300-second inactivity limit and the cursor at home: where the tests of output and input start.
inline void AnsiCallerOnLine(TestPlatform& os) {
  os.visit.console.CrLf = "\r\n";
  os.visit.caller.AnsiMode = os.visit.caller.GraphicsCapable = true;
  os.visit.caller.LocalMode = false;
  os.visit.caller.ComPort = 1;
  os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft = 60;
  os.visit.clock.InactivityTimeout = 300;
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes =
      static_cast<std::int16_t>(os.clock.Seconds() / 60);
  os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
  std::int16_t word = 0;
  os.kit.OpenPort(1, word, {}, false);
}

// A door author's calls on the fake platform: a Door for the ANSI caller above.
struct KitTest : ::testing::Test {
  TestPlatform os;
  tessera::Door door = os.door();
  void SetUp() override { AnsiCallerOnLine(os); }
};

// A row of the sysop's console (its CP437 cells) as bytes.
inline std::string Row(TestPlatform& os, int row) {
  std::string text;
  for (int col = 1; col <= 80; ++col) text += static_cast<char>(os.console.Screen().CellAt(row, col) & 0xFF);
  return text;
}

// The call ends in this run-time error at this location code, which the visit's error trap then
// shows and logs.
template <class Call>
void ExpectDoorError(Call&& call, std::int16_t number, std::int16_t line) {
  try {
    call();
    ADD_FAILURE() << "no run-time error";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.line, line);
  }
}

// A fresh directory for a test's files, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/tessera-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Write(const std::string& name, const std::string& contents) const {
    auto file = path / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

// The working directory changed for the life of a test (the error log goes to the current one).
struct InDirectory {
  std::filesystem::path old = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InDirectory() { std::filesystem::current_path(old); }
  explicit InDirectory(const TempDir& dir) : InDirectory(dir.path) {}
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};
