// Small PCBoard host files built in tests: a PCBOARD.SYS record, a PCBOARD.DAT, a users file and
// a USERS.SYS record, each with the caller's values at their offsets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/core/session_record.h"

#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace pcbtest {

inline void Put(std::string& image, std::size_t offset, std::string_view bytes) {
  image.replace(offset, bytes.size(), bytes);
}

inline void Put16(std::string& image, std::size_t offset, int value) {
  auto v = static_cast<std::uint16_t>(value);
  image[offset] = static_cast<char>(v & 0xFF);
  image[offset + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& image, std::size_t offset, std::int64_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline int Get16(const std::string& image, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[offset]) |
                                                              (static_cast<std::uint8_t>(image[offset + 1]) << 8)));
}

// A modem caller on record 2, blank-padded as the host writes it.
inline std::string PcbSys() {
  std::string image(128, ' ');
  Put(image, 0, "-1 0 0-1 -1YA5760028800");
  Put16(image, 23, 2);
  Put(image, 25, "MORGAN");
  Put(image, 40, "HUNTER2-DEMO");
  Put16(image, 52, 532);
  Put16(image, 54, 7);
  Put(image, 56, "08:52");
  Put16(image, 61, 99);
  Put16(image, 63, 40);
  image[65] = '\x02';
  Put(image, 66, std::string(14, '\0'));
  Put(image, 84, "MORGAN REYES");
  Put16(image, 109, 23);
  image[111] = '\x04';
  image[125] = '1';
  Put(image, 126, std::string("\x0c\x01", 2));
  return image;
}

// `lines` lines, CR LF, line 29 naming the users file and line 78 the sysop-next setting.
inline std::string PcboardDat(const std::string& users_line, int lines = 119) {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    if (n == 1) text += "*** host data file ***";
    if (n == 29) text += users_line;
    if (n == 78) text += "-1";
    text += "\r\n";
  }
  return text;
}

// The caller's 400-byte record: every unread byte distinct, so a stray write shows.
inline std::string CallerRecord() {
  std::string record(400, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(0x80 + i % 97);
  Put(record, 0, "MORGAN REYES             ");
  Put(record, 25, "TACOMA, WA              ");
  Put(record, 49, "HUNTER2-DEMO");
  Put(record, 61, "253-555-0140 ");
  Put(record, 74, "253-555-0187 ");
  Put(record, 87, "950115");
  Put(record, 98, "NZ");
  Put(record, 101, "241027");
  record[107] = static_cast<char>(55);
  Put16(record, 108, 203);
  record[110] = static_cast<char>(24);
  Put16(record, 111, 9);
  Put16(record, 113, 41);
  Put(record, 123, "Ferry commuter                ");
  Put(record, 185, "261231");
  return record;
}

// `count` records, the caller's at `caller`, the others filled with their own letter.
inline std::string UsersFile(int count, int caller) {
  std::string file;
  for (int n = 1; n <= count; ++n)
    file += n == caller ? CallerRecord() : std::string(400, static_cast<char>('a' + n));
  return file;
}

inline std::string Record(const std::string& file, int number) {
  return file.substr(static_cast<std::size_t>(number - 1) * 400, 400);
}

// A USERS.SYS record of 258 or 285 bytes, NUL-padded as hosts written in C leave it.
inline std::string UsersSys(int version, std::size_t length) {
  std::string image(length, '\0');
  Put16(image, 0, version);
  Put(image, 2, "HEADER-BYTES");
  Put(image, 40, "Morgan Reyes");
  Put(image, 66, "Tacoma, WA");
  Put(image, 91, "hunter2-demo");
  Put(image, 104, "253-555-0140");
  Put(image, 118, "253-555-0187");
  Put(image, 132, "\x1d\xb2");
  Put(image, 134, "21:16");
  image[140] = '\x01';
  image[141] = 'Z';
  Put(image, 143, "\x1d\xb2");
  Put16(image, 145, 55);
  Put16(image, 147, 203);
  image[149] = static_cast<char>(24);
  Put16(image, 150, 9);
  Put16(image, 152, 41);
  Put32(image, 154, 123456);
  Put(image, 158, "Ferry commuter");
  Put(image, 189, "Verified by phone");
  Put16(image, 220, 12);
  Put16(image, 222, 4321);
  Put16(image, 224, 777);
  Put16(image, 226, -3);
  Put32(image, 228, 7864320);
  Put32(image, 232, 1884160);
  image[236] = '\x03';
  Put(image, 237, "RESERVED");
  Put32(image, 250, 1877);
  Put32(image, 254, 77);
  if (length == 285) {
    image[258] = '\x01';
    Put(image, 259, "TIDEWATER");
  }
  return image;
}

// What the PCBOARD.SYS and USERS.SYS tests share: a directory of the test's own, current while it
// runs, no PCBDAT from the runner's environment, the host's PCBOARD.SYS record and users file,
// and the write-back as shutdown does it.
class PcboardHostTest : public ::testing::Test {
 public:
  PcboardHostTest() { ::unsetenv("PCBDAT"); }

 protected:
  // Reads the drop file `name` (already in the directory) as start-up would.
  template <typename Reader>
  void ReadDropFile(const std::string& name, Reader reader) {
    os.visit.setup.DropFilePath = dir.File(name);
    reader(os.visit.caller, os.visit.setup.DropFilePath);
  }
  // What start-up and the door would have done before shutdown writes back.
  template <typename Writer>
  void WriteBack(Writer writer) {
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
    TellWriteBack(os.visit, writer(os.visit.caller, os.visit.setup.DropFilePath));
  }

 public:
  TestPlatform os;
  TempDir dir;
  InDirectory cd{dir};
  std::string sys = PcbSys();
  std::string users = UsersFile(3, 2);
};

}  // namespace pcbtest
