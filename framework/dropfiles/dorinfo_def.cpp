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

void ReadDorinfoDef() {
  Session.DropFileKind = kDorinfoDefKind;
  CheckDropFile(Session.DropFilePath, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode);
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) Session.KeptText[number] = line(number);
  TakeHostNames(line(1), line(2) + " " + line(3));

  Session.ComPortText = line(4);
  // "2400 BAUD,N,8,1" carries the rate before its first blank; a line without a blank gives none.
  auto blank = line(5).find(' ');
  if (blank != std::string::npos) Session.BaudText = line(5).substr(0, blank);
  // After the rate: "COM0" means the caller is at the keyboard, whatever line 5 says.
  Session.ComPort = PortOfLine(Session.ComPortText, kLocationCode);
  if (Session.ComPort == 0) Session.BaudText = "LOCAL";
  Session.UserFirstName = line(7);
  Session.UserLastName = line(8);
  Session.UserName = Session.UserFirstName + " " + Session.UserLastName;
  Session.CallingFrom = line(9);
  Session.GraphicsModeText = line(10);
  Session.GraphicsCapable = line(10) == "0" ? kOff : kOn;
  Session.SecurityLevel = TextToInt32(line(11));
  Session.MinutesLeft = TextToInt16(line(12));

  std::string name_end = RightText(Session.DropFilePath, 12);
  Session.NodeNumber = name_end.size() >= 8 ? TextToInt16(name_end.substr(7, 1)) : std::int16_t{0};
  if (Session.NodeNumber < 1) Session.NodeNumber = 1;
  Session.LocalDisplay = kOn;
  Session.DteRateText = Session.BaudText;
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;
  Session.LastDateCalled = "01-01-80";
}

void WriteDorinfoDef() {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) line(number) = Session.KeptText[number];
  line(4) = Session.LocalMode == 1 ? "COM0" : Session.ComPortText;
  line(7) = Session.UserFirstName;
  line(8) = Session.UserLastName;
  line(9) = Session.CallingFrom;
  line(10) = Session.GraphicsModeText;
  line(11) = SignSpaceNumber(Session.SecurityLevel);
  line(12) = SignSpaceNumber(Session.MinutesRemaining);
  // An empty line 13 is left off, unless lines the host wrote after it must keep their places.
  if (line(13).empty() && Session.DropExtraLines.empty()) lines.pop_back();

  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
