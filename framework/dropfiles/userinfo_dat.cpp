// USERINFO.DAT (kind 8): 19 lines, read after the DOOR.SYS beside it and written back alone.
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

constexpr std::int16_t kUserinfoDatLocation = 75;
constexpr int kUserinfoDatLines = 19;

// Lines the door has no use for, carried back as the host wrote them.
constexpr int kKeptTextLines[] = {3, 6, 7, 9, 12, 14, 16};
constexpr int kKeptInt16Lines[] = {10, 11, 13};
constexpr int kKeptInt32Lines[] = {17, 18};

std::string Kept(const DropRecord& record, int line) {
  auto it = record.KeptText.find(line);
  return it == record.KeptText.end() ? std::string() : it->second;
}

std::string KeptNumber(const DropRecord& record, int line) {
  auto it = record.KeptNumber.find(line);
  return NumberText(it == record.KeptNumber.end() ? 0 : it->second);
}

}  // namespace

void ReadUserinfoDat(DropRecord& record, const std::string& path) {
  record.DropFileKind = kUserinfoDatKind;
  CheckDropFile(path, kUserinfoDatLocation);
  const std::vector<std::string> lines = ReadDropLines(record, path, kUserinfoDatLines, kUserinfoDatLocation);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  record.KeptText.clear();
  record.KeptNumber.clear();
  for (int n : kKeptTextLines) record.KeptText[n] = line(n);

  record.UserName = line(1);
  record.BaudText = line(2);
  record.AnsiNgText = line(4);
  record.ErrorCorrecting = IsYes(line(5)) ? 1 : 0;
  // Line 6 is "HH:MM MM/DD/YY": the time of the call, then its date.
  record.CallTime = TrimBlanks(line(6).substr(0, 5));
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.MinutesLeft = TextToInt16(line(8));
  for (int n : kKeptInt16Lines) record.KeptNumber[n] = TextToInt16(line(n));
  record.AliasName = line(15);
  for (int n : kKeptInt32Lines) record.KeptNumber[n] = TextToInt32(line(n));
  record.LastNewFilesScan = line(19);
}

void WriteUserinfoDat(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines = {
      record.UserName,
      record.BaudText,
      Kept(record, 3),
      record.AnsiNgText,
      YesNo(record.ErrorCorrecting != 0),
      Kept(record, 6),
      Kept(record, 7),
      NumberText(record.MinutesRemaining),
      Kept(record, 9),
      KeptNumber(record, 10),
      KeptNumber(record, 11),
      Kept(record, 12),
      KeptNumber(record, 13),
      Kept(record, 14),
      record.AliasName,
      Kept(record, 16),
      KeptNumber(record, 17),
      KeptNumber(record, 18),
      TrimBlanks(record.LastNewFilesScan),
  };
  WriteDropLines(record, path, std::move(lines), kUserinfoDatLines);
}

}  // namespace tessera::detail
