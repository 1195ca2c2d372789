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
  return {number, [](SessionRecord& r, const std::string& line) { r.ComPortText = line; },
          [](const SessionRecord& r) { return r.LocalMode ? std::string("COM0") : r.ComPortText; }};
}

// The BBS's and the sysop's names, the rate line and line 13 go back as the host wrote them.
constexpr DropLine kDorinfoDef[] = {
    drop_line::Kept<1>(),
    drop_line::Kept<2>(),
    drop_line::Kept<3>(),
    PortLine(4),
    drop_line::Kept<5>(),
    drop_line::Kept<6>(),
    drop_line::Text<&SessionRecord::UserFirstName>(7),
    drop_line::Text<&SessionRecord::UserLastName>(8),
    drop_line::Text<&SessionRecord::CallingFrom>(9),
    drop_line::Text<&SessionRecord::GraphicsModeText>(10),
    drop_line::Number<&SessionRecord::SecurityLevel, &SessionRecord::SecurityLevel, SignSpaceNumber>(11),
    drop_line::Number<&SessionRecord::MinutesLeft, &SessionRecord::MinutesRemaining, SignSpaceNumber>(12),
    drop_line::Kept<13>(),
};

}  // namespace

void ReadDorinfoDef() {
  Session.DropFileKind = kDorinfoDefKind;
  CheckDropFile(Session.DropFilePath, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode);
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kDorinfoDef, lines, Session);
  TakeHostNames(line(1), line(2) + " " + line(3));

  // "2400 BAUD,N,8,1" carries the rate before its first blank; a line without a blank gives none.
  auto blank = line(5).find(' ');
  if (blank != std::string::npos) Session.BaudText = line(5).substr(0, blank);
  // After the rate: "COM0" means the caller is at the keyboard, whatever line 5 says.
  Session.ComPort = PortOfLine(Session.ComPortText, kLocationCode);
  if (Session.ComPort == 0) Session.BaudText = "LOCAL";
  Session.UserName = Session.UserFirstName + " " + Session.UserLastName;
  Session.GraphicsCapable = line(10) != "0";

  std::string name_end = RightText(Session.DropFilePath, 12);
  Session.NodeNumber = name_end.size() >= 8 ? TextToInt16(name_end.substr(7, 1)) : std::int16_t{0};
  if (Session.NodeNumber < 1) Session.NodeNumber = 1;
  Session.LocalDisplay = true;
  Session.DteRateText = Session.BaudText;
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;
  Session.LastDateCalled = "01-01-80";
}

void WriteDorinfoDef() {
  std::vector<std::string> lines = WriteDropTable(kDorinfoDef, Session, kLines);
  // An empty line 13 is left off, unless lines the host wrote after it must keep their places.
  if (lines.back().empty() && Session.DropExtraLines.empty()) lines.pop_back();

  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
