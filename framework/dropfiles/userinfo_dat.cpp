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

std::string Kept(int line) {
  auto it = Session.KeptText.find(line);
  return it == Session.KeptText.end() ? std::string() : it->second;
}

std::string KeptNumber(int line) {
  auto it = Session.KeptNumber.find(line);
  return NumberText(it == Session.KeptNumber.end() ? 0 : it->second);
}

}  // namespace

void ReadUserinfoDat() {
  Session.DropFileKind = kUserinfoDatKind;
  CheckDropFile(Session.DropFilePath, kUserinfoDatLocation);
  const std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kUserinfoDatLines, kUserinfoDatLocation);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  Session.KeptText.clear();
  Session.KeptNumber.clear();
  for (int n : kKeptTextLines) Session.KeptText[n] = line(n);

  Session.UserName = line(1);
  Session.BaudText = line(2);
  Session.AnsiNgText = line(4);
  Session.ErrorCorrecting = IsYes(line(5)) ? 1 : 0;
  // Line 6 is "HH:MM MM/DD/YY": the time of the call, then its date.
  Session.CallTime = TrimBlanks(line(6).substr(0, 5));
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.MinutesLeft = TextToInt16(line(8));
  for (int n : kKeptInt16Lines) Session.KeptNumber[n] = TextToInt16(line(n));
  Session.AliasName = line(15);
  for (int n : kKeptInt32Lines) Session.KeptNumber[n] = TextToInt32(line(n));
  Session.LastNewFilesScan = line(19);
}

void WriteUserinfoDat() {
  std::vector<std::string> lines = {
      Session.UserName,
      Session.BaudText,
      Kept(3),
      Session.AnsiNgText,
      YesNo(Session.ErrorCorrecting != 0),
      Kept(6),
      Kept(7),
      NumberText(Session.MinutesRemaining),
      Kept(9),
      KeptNumber(10),
      KeptNumber(11),
      Kept(12),
      KeptNumber(13),
      Kept(14),
      Session.AliasName,
      Kept(16),
      KeptNumber(17),
      KeptNumber(18),
      TrimBlanks(Session.LastNewFilesScan),
  };
  WriteDropLines(Session.DropFilePath, std::move(lines), kUserinfoDatLines);
}

}  // namespace tessera::detail
