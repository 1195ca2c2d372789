// DORINFOx.DEF (kind 6): 13 lines; the node is the x in the file's name.

#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_line_table.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

constexpr int kLines = 13;
constexpr std::int16_t kLocationCode = 40;

// Hosts that read this file expect a blank before a number that is not negative.
std::string SignSpaceNumber(std::int32_t value) { return (value >= 0 ? " " : "") + NumberText(value); }

// Line 4 goes back as "COM0" when the sysop took the caller's place at the keyboard.
constexpr DropLine PortLine(int number) {
  return {number, [](DropRecord& r, const std::string& line) { r.ComPortText = line; },
          [](const DropRecord& r) { return r.LocalMode ? std::string("COM0") : r.ComPortText; }};
}

// The BBS's and the sysop's names, the rate line and line 13 go back as the host wrote them.
constexpr DropLine kDorinfoDef[] = {
    drop_line::Kept<1>(),
    drop_line::Kept<2>(),
    drop_line::Kept<3>(),
    PortLine(4),
    drop_line::Kept<5>(),
    drop_line::Kept<6>(),
    drop_line::Text<&DropRecord::UserFirstName>(7),
    drop_line::Text<&DropRecord::UserLastName>(8),
    drop_line::Text<&DropRecord::CallingFrom>(9),
    drop_line::Text<&DropRecord::GraphicsModeText>(10),
    drop_line::Number<&DropRecord::SecurityLevel, &DropRecord::SecurityLevel, SignSpaceNumber>(11),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining, SignSpaceNumber>(12),
    drop_line::Kept<13>(),
};

}  // namespace

void ReadDorinfoDef(DropRecord& record, const std::string& path) {
  record.DropFileKind = kDorinfoDefKind;
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode);
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kDorinfoDef, lines, record);
  TakeHostNames(record, line(1), line(2) + " " + line(3));

  // "2400 BAUD,N,8,1" carries the rate before its first blank; a line without a blank gives none.
  auto blank = line(5).find(' ');
  if (blank != std::string::npos) record.BaudText = line(5).substr(0, blank);
  // After the rate: "COM0" means the caller is at the keyboard, whatever line 5 says.
  record.ComPort = PortOfLine(record.ComPortText, kLocationCode, record.StandardIoLine);
  if (record.ComPort == 0) record.BaudText = "LOCAL";
  record.UserName = record.UserFirstName + " " + record.UserLastName;
  record.GraphicsCapable = line(10) != "0";

  std::string name_end = RightText(path, 12);
  record.NodeNumber = name_end.size() >= 8 ? TextToInt16(name_end.substr(7, 1)) : std::int16_t{0};
  if (record.NodeNumber < 1) record.NodeNumber = 1;
  record.LocalDisplay = true;
  record.DteRateText = record.BaudText;
  record.CallTime = HourMinuteText(*record.os.clock);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;
  record.LastDateCalled = "01-01-80";
}

DropWriteBack WriteDorinfoDef(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines = WriteDropTable(kDorinfoDef, record, kLines);
  // An empty line 13 is left off, unless lines the host wrote after it must keep their places.
  if (lines.back().empty() && record.DropExtraLines.empty()) lines.pop_back();

  return WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
