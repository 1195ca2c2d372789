// The DOOR.SYS and USERINFO.DAT readers on files of any shape, and after a good read the writer,
// whose file must read again without error. Input: one byte choosing DOOR.SYS (even) or
// USERINFO.DAT (odd), then the file.
#include <stdlib.h>
#include <unistd.h>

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

// One directory for the whole run, in memory where it can be, so each input costs little. It is
// also the current directory, so an error log would land there and not beside the corpus.
const std::string& WorkDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/dev/shm/tessera-doorsysfuzz-XXXXXX";
    char fallback[] = "/tmp/tessera-doorsysfuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) made = ::mkdtemp(fallback);
    if (made == nullptr || ::chdir(made) != 0) abort();
    return std::string(made);
  }();
  return dir;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True when the reader finished; false when it stopped with one of the trap's errors.
bool Read(TestPlatform& os, bool userinfo) {
  try {
    if (userinfo)
      ReadUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
    else
      ReadDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
    return true;
  } catch (const DoorError&) {
  } catch (const DoorExit&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TestPlatform os;
  if (size == 0) return 0;
  const bool userinfo = (data[0] & 1) != 0;
  const std::string path = WorkDirectory() + (userinfo ? "/USERINFO.DAT" : "/DOOR.SYS");
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  os.FreshVisit();
  os.visit.setup.DropFilePath = path;
  if (!Read(os, userinfo)) return 0;

  os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft < 0 ? 0 : os.visit.caller.MinutesLeft;
  os.visit.caller.MinutesUsed = 1;
  try {
    if (userinfo)
      WriteUserinfoDat(os.visit.caller, os.visit.setup.DropFilePath);
    else
      WriteDoorSys(os.visit.caller, os.visit.setup.DropFilePath);
  } catch (const DoorError&) {
    return 0;  // the disk, not the data
  }
  // Everything the writer put down fits its line again.
  os.FreshVisit();
  os.visit.setup.DropFilePath = path;
  if (!Read(os, userinfo)) abort();
  return 0;
}
