// The PCBoard readers (and, after a good read, their writers) on host files of any shape.
// Input: one byte choosing PCBOARD.SYS (even) or USERS.SYS (odd), three little-endian 16-bit
// lengths for PCBOARD.SYS, PCBOARD.DAT and the users file, then those files, then USERS.SYS.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// One directory for the whole run, in memory where it can be, so each input costs little.
const std::string& WorkDirectory() {
  // Kept for the life of the process (never destroyed), so the exit handler can still remove it.
  static const std::string* dir = [] {
    char pattern[] = "/dev/shm/tessera-pcbfuzz-XXXXXX";
    char fallback[] = "/tmp/tessera-pcbfuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) made = ::mkdtemp(fallback);
    if (made == nullptr) abort();
    ::unsetenv("PCBDAT");
    auto* path = new std::string(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkDirectory(), ignored);
    });
    return path;
  }();
  return *dir;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::string path = WorkDirectory() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The host names its users file relative to the board's directory; the fuzzer's own paths are
// relative to where it started, so stand in the board's directory only while reading.
struct InBoardDirectory {
  int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  InBoardDirectory() {
    if (previous < 0 || ::chdir(WorkDirectory().c_str()) != 0) abort();
  }
  ~InBoardDirectory() {
    if (::fchdir(previous) != 0) abort();
    ::close(previous);
  }
  InBoardDirectory(const InBoardDirectory&) = delete;
  InBoardDirectory& operator=(const InBoardDirectory&) = delete;
};

std::string_view Take(std::string_view& rest, std::size_t length) {
  std::string_view piece = rest.substr(0, length);
  rest.remove_prefix(piece.size());
  return piece;
}

std::size_t Length(std::string_view header, std::size_t at) {
  return static_cast<std::uint8_t>(header[at]) | (static_cast<std::size_t>(static_cast<std::uint8_t>(header[at + 1])) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view header = Take(rest, 7);
  const bool users_sys = (header[0] & 1) != 0;
  WriteFile("PCBOARD.SYS", Take(rest, Length(header, 1)));
  WriteFile("PCBOARD.DAT", Take(rest, Length(header, 3)));
  WriteFile("USERS", Take(rest, Length(header, 5)));
  WriteFile("USERS.SYS", rest);

  InBoardDirectory here;
  TestPlatform os;
  os.visit.setup.DropFilePath = WorkDirectory() + (users_sys ? "/USERS.SYS" : "/PCBOARD.SYS");
  try {
    if (users_sys)
      ReadUsersSys(os.visit.caller, os.visit.setup.DropFilePath);
    else
      ReadPcboardSys(os.visit.caller, os.visit.setup.DropFilePath);
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
    if (users_sys)
      WriteUsersSys(os.visit.caller, os.visit.setup.DropFilePath);
    else
      WritePcboardSys(os.visit.caller, os.visit.setup.DropFilePath);
  } catch (const DoorError&) {
  } catch (const UnreadableCompanion&) {
  } catch (const DoorExit&) {
  }
  return 0;
}
