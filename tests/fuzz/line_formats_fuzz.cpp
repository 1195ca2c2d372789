// The readers of CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS and TRIBBS.SYS (and, after a
// good read, their writers) on files of any shape. Input: one byte choosing the format (its value
// modulo 5, in that order), then the file itself.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_files.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct Format {
  const char* name;
  void (*read)(DropRecord& record, const std::string& path);
  DropWriteBack (*write)(DropRecord& record, const std::string& path);
};

constexpr std::array<Format, 5> kFormats{{
    {"CALLINFO.BBS", ReadCallinfoBbs, WriteCallinfoBbs},
    {"DORINFO2.DEF", ReadDorinfoDef, WriteDorinfoDef},
    {"SFDOORS.DAT", ReadSfdoorsDat, WriteSfdoorsDat},
    {"GTUSER.BBS", ReadGtuserBbs, nullptr},
    {"TRIBBS.SYS", ReadTribbsSys, WriteTribbsSys},
}};

// One directory for the whole run, in memory where it can be, so each input costs little.
const std::string& WorkDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/dev/shm/tessera-linefuzz-XXXXXX";
    char fallback[] = "/tmp/tessera-linefuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) made = ::mkdtemp(fallback);
    if (made == nullptr) abort();
    return std::string(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Format& format = kFormats[data[0] % kFormats.size()];
  std::string path = WorkDirectory() + "/" + format.name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

  TestPlatform os;
  try {
    format.read(os.visit.caller, path);
    os.visit.caller.LocalMode = os.visit.caller.BaudText == "LOCAL";
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
    if (format.write != nullptr) format.write(os.visit.caller, path);
  } catch (const DoorError&) {
  } catch (const DoorExit&) {
  }
  return 0;
}
