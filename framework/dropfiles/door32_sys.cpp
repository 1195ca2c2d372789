// DOOR32.SYS (kind 11): 11 lines from hosts that hand the door the caller's connection under a
// descriptor number. Never written back: these hosts keep the time used by their own clock.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

constexpr std::int16_t kLocationCode = 32;
constexpr int kLines = 11;
constexpr std::int16_t kLocal = 0, kTelnet = 2;

}  // namespace

void ReadDoor32Sys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kDoor32SysKind;
  const std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  // Every number is read before anything else is set, so a bad file changes nothing.
  const std::int16_t comm_type = TextToInt16(line(1));
  const std::int32_t handle = TextToInt32(line(2));
  const std::int16_t record_number = TextToInt16(line(5));
  const std::int32_t level = TextToInt32(line(8));
  const std::int16_t minutes = TextToInt16(line(9));
  const std::int16_t emulation = TextToInt16(line(10));
  const std::int16_t node = TextToInt16(line(11));

  // Line 4 names the host's software, not the BBS: the BBS's name comes from the configuration.
  if (comm_type == kLocal) {
    record.ComPort = 0;
    record.BaudText = "LOCAL";
  } else {
    // Any other type is a connection on the descriptor; only type 2 frames it as telnet, which
    // its host has negotiated already. /FD or /TELNET put the caller on standard input and
    // output instead, whatever is said here.
    record.ComPort = 1;
    record.LineDescriptor = handle;
    if (comm_type == kTelnet) record.TelnetLine = true;
    record.BaudText = line(3);
  }
  record.DteRateText = line(3);
  record.UserRecordNumber = record_number;
  record.UserName = line(6);
  record.AliasName = line(7);
  record.SecurityLevel = level;
  record.MinutesLeft = minutes;
  // ASCII is 0; ANSI, AVATAR, RIP and MAX graphics all understand ANSI colour.
  record.GraphicsCapable = emulation >= 1 && emulation <= 4;
  record.NodeNumber = node;

  record.LocalDisplay = true;
  record.CallTime = HourMinuteText(*record.os.clock);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
}

}  // namespace tessera::detail
