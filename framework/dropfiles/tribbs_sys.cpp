// TRIBBS.SYS (kind 10): 18 lines kept exactly as the host wrote them, blanks included.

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

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 3;

constexpr int kLines = 18;
constexpr std::int16_t kLocationCode = 73;

}  // namespace

void ReadTribbsSys() {
  Session.DropFileKind = kTribbsSysKind;
  CheckDropFile(Session.DropFilePath, kLocationCode);
  // Untrimmed: texts go back to the host exactly as read, so " 0" on line 13 is a rate, not "0".
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode, false, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  Session.KeptText[15] = line(15);
  Session.KeptText[17] = line(17);

  Session.UserRecordNumber = TextToInt16(line(1));
  Session.UserName = line(2);
  auto blank = line(2).find(' ');
  if (blank != std::string::npos) Session.UserFirstName = line(2).substr(0, blank);
  Session.Password = line(3);
  Session.SecurityLevel = TextToInt32(line(4));
  Session.ExpertModeText = TrimBlanks(line(5));
  // Line 6 is the host's ANSI flag; colour goes with it, or an ANSI caller sees only bright white.
  Session.AnsiMode = Session.GraphicsCapable = IsYes(TrimBlanks(line(6))) ? kOn : kOff;
  Session.MinutesLeft = TextToInt16(line(7));
  Session.HomePhone = line(8);
  Session.CallingFrom = line(9);
  Session.BirthDate = line(10);
  Session.NodeNumber = TextToInt16(line(11));
  Session.ComPort = TextToInt16(line(12));
  Session.BaudText = line(13) == "0" ? "LOCAL" : line(13);
  Session.DteRateText = line(14) == "0" ? Session.BaudText : line(14);
  Session.ErrorCorrecting = IsYes(TrimBlanks(line(16))) ? kOn : kOff;
  TakeHostNames(line(17), line(18));
  Session.SysopFullName = TrimBlanks(line(18));
  blank = Session.SysopFullName.find(' ');
  if (blank != std::string::npos) {
    Session.SysopFirstName = Session.SysopFullName.substr(0, blank);
    Session.SysopLastName = Session.SysopFullName.substr(blank + 1);
  }

  Session.LocalDisplay = kOn;
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;
  Session.LastDateCalled = "01-01-80";
}

void WriteTribbsSys() {
  auto local_as_zero = [](const std::string& rate) { return rate == "LOCAL" ? std::string("0") : rate; };
  std::vector<std::string> lines{
      NumberText(Session.UserRecordNumber),
      Session.UserName,
      Session.Password,
      NumberText(Session.SecurityLevel),
      Session.ExpertModeText,
      YesNo(Session.AnsiMode == kOn),
      NumberText(Session.MinutesRemaining),
      Session.HomePhone,
      Session.CallingFrom,
      Session.BirthDate,
      NumberText(Session.NodeNumber),
      NumberText(Session.ComPort),
      local_as_zero(Session.BaudText),
      local_as_zero(Session.DteRateText),
      Session.KeptText[15],
      YesNo(Session.ErrorCorrecting == kOn),
      Session.KeptText[17],
      Session.SysopFullName,
  };
  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
