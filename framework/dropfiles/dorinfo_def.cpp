// DORINFOx.DEF (kind 6): 13 lines; the node is the x in the file's name.

#include <array>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

constexpr int kLines = 13;
constexpr std::int16_t kLocationCode = 40;
constexpr std::array<int, 6> kKeptLines{1, 2, 3, 5, 6, 13};

// Hosts that read this file expect a blank before a number that is not negative.
std::string SignSpaceNumber(std::int32_t value) { return (value >= 0 ? " " : "") + NumberText(value); }

}  // namespace

void ReadDorinfoDef(DropRecord& record, const std::string& path) {
  record.DropFileKind = kDorinfoDefKind;
  CheckDropFile(path, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode);
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) record.KeptText[number] = line(number);
  TakeHostNames(record, line(1), line(2) + " " + line(3));

  record.ComPortText = line(4);
  // "2400 BAUD,N,8,1" carries the rate before its first blank; a line without a blank gives none.
  auto blank = line(5).find(' ');
  if (blank != std::string::npos) record.BaudText = line(5).substr(0, blank);
  // After the rate: "COM0" means the caller is at the keyboard, whatever line 5 says.
  record.ComPort = PortOfLine(record.ComPortText, kLocationCode);
  if (record.ComPort == 0) record.BaudText = "LOCAL";
  record.UserFirstName = line(7);
  record.UserLastName = line(8);
  record.UserName = record.UserFirstName + " " + record.UserLastName;
  record.CallingFrom = line(9);
  record.GraphicsModeText = line(10);
  record.GraphicsCapable = line(10) == "0" ? kOff : kOn;
  record.SecurityLevel = TextToInt32(line(11));
  record.MinutesLeft = TextToInt16(line(12));

  std::string name_end = RightText(path, 12);
  record.NodeNumber = name_end.size() >= 8 ? TextToInt16(name_end.substr(7, 1)) : std::int16_t{0};
  if (record.NodeNumber < 1) record.NodeNumber = 1;
  record.LocalDisplay = kOn;
  record.DteRateText = record.BaudText;
  record.CallTime = HourMinuteText();
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;
  record.LastDateCalled = "01-01-80";
}

void WriteDorinfoDef(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) line(number) = record.KeptText[number];
  line(4) = record.LocalMode == 1 ? "COM0" : record.ComPortText;
  line(7) = record.UserFirstName;
  line(8) = record.UserLastName;
  line(9) = record.CallingFrom;
  line(10) = record.GraphicsModeText;
  line(11) = SignSpaceNumber(record.SecurityLevel);
  line(12) = SignSpaceNumber(record.MinutesRemaining);
  // An empty line 13 is left off, unless lines the host wrote after it must keep their places.
  if (line(13).empty() && record.DropExtraLines.empty()) lines.pop_back();

  WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
