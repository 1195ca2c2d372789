// GTUSER.BBS (kind 9): one line of blank-separated fields. The host never reads it back, so there
// is no writer; the port and node come from the configuration file instead.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_lines.h"
#include "platform/linux/door_error.h"

namespace tessera::detail {

namespace {

constexpr std::int16_t kLocationCode = 45;

// The host stores the level as one character, letters and digits counting down from the top.
std::int32_t SecurityFromCharacter(const std::string& line) {
  if (line.empty()) return 63;
  int c = static_cast<unsigned char>(line[0]);
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// 1-based position of the next blank at or after position `from`, 0 when there is none.
std::size_t NextBlank(const std::string& line, std::size_t from) {
  if (from < 1 || from > line.size()) return 0;
  auto found = line.find(' ', from - 1);
  return found == std::string::npos ? 0 : found + 1;
}

// Fields 2 to 9 (index 0 is field 2). The date field may begin with a blank of its own (" 1-09-24"),
// so its end is looked for from the second character after its opening blank. A line with too few
// blanks leaves a boundary missing: that is the run-time error 5.
std::array<std::string, 8> SplitFields(const std::string& line) {
  std::array<std::size_t, 9> bounds{};
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    std::size_t from = k == 0 ? 1 : bounds[k - 1] + (k == 6 ? 2 : 1);
    bounds[k] = NextBlank(line, from);
    if (bounds[k] == 0) throw DoorError{errnum::kIllegalFunctionCall};
  }
  std::array<std::string, 8> fields;
  for (std::size_t k = 1; k < bounds.size(); ++k)
    fields[k - 1] = TrimBlanks(line.substr(bounds[k - 1] - 1, bounds[k] - bounds[k - 1]));
  return fields;
}

}  // namespace

void ReadGtuserBbs(DropRecord& record, const std::string& path) {
  record.DropFileKind = kGtuserBbsKind;
  std::string line = ReadDropLines(record, path, 1, kLocationCode)[0];

  record.SecurityLevel = SecurityFromCharacter(line);
  std::array<std::string, 8> fields = SplitFields(line);
  auto field = [&fields](int k) -> const std::string& { return fields[static_cast<std::size_t>(k - 2)]; };

  record.UserFirstName = field(2);
  record.UserLastName = field(3) == ";" ? " " : field(3);
  record.UserName = record.UserFirstName + " " + record.UserLastName;

  const std::string& connect = field(5);
  auto comma = connect.find(',');
  if (comma != std::string::npos) {
    record.DteRateText = connect.substr(0, comma);
    record.BaudText = connect.substr(comma + 1);
  } else {
    record.BaudText = connect;
  }
  if (connect.find("LOCAL") != std::string::npos) {
    record.BaudText = "LOCAL";
    record.LocalMode = true;
  }
  if (field(6) == "ANSI") record.GraphicsCapable = true;
  record.LastDateCalled = field(7);

  record.CallTime = RightText(line, 5);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);

  // Both the BBS time left and the minutes to the next event count from when the door was
  // opened; take off what the caller has spent since. A door opened before midnight and started
  // after it would otherwise add that time instead.
  std::int32_t spent = MinutesBetween(record.CallTimeMinutes, HourMinuteToMinutes(HourMinuteText(*record.os.clock)));
  std::int16_t limit = std::min(TextToInt16(field(8)), TextToInt16(field(9)));
  record.MinutesLeft = RoundToInt16(static_cast<double>(limit - spent));

  record.LocalDisplay = true;
}

}  // namespace tessera::detail
