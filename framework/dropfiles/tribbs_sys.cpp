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

void ReadTribbsSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kTribbsSysKind;
  CheckDropFile(path, kLocationCode);
  // Untrimmed: texts go back to the host exactly as read, so " 0" on line 13 is a rate, not "0".
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, false, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  record.KeptText[15] = line(15);
  record.KeptText[17] = line(17);

  record.UserRecordNumber = TextToInt16(line(1));
  record.UserName = line(2);
  auto blank = line(2).find(' ');
  if (blank != std::string::npos) record.UserFirstName = line(2).substr(0, blank);
  record.Password = line(3);
  record.SecurityLevel = TextToInt32(line(4));
  record.ExpertModeText = TrimBlanks(line(5));
  // Line 6 is the host's ANSI flag; colour goes with it, or an ANSI caller sees only bright white.
  record.AnsiMode = record.GraphicsCapable = IsYes(TrimBlanks(line(6))) ? kOn : kOff;
  record.MinutesLeft = TextToInt16(line(7));
  record.HomePhone = line(8);
  record.CallingFrom = line(9);
  record.BirthDate = line(10);
  record.NodeNumber = TextToInt16(line(11));
  record.ComPort = TextToInt16(line(12));
  record.BaudText = line(13) == "0" ? "LOCAL" : line(13);
  record.DteRateText = line(14) == "0" ? record.BaudText : line(14);
  record.ErrorCorrecting = IsYes(TrimBlanks(line(16))) ? kOn : kOff;
  TakeHostNames(record, line(17), line(18));
  record.SysopFullName = TrimBlanks(line(18));
  blank = record.SysopFullName.find(' ');
  if (blank != std::string::npos) {
    record.SysopFirstName = record.SysopFullName.substr(0, blank);
    record.SysopLastName = record.SysopFullName.substr(blank + 1);
  }

  record.LocalDisplay = kOn;
  record.CallTime = HourMinuteText();
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;
  record.LastDateCalled = "01-01-80";
}

void WriteTribbsSys(DropRecord& record, const std::string& path) {
  auto local_as_zero = [](const std::string& rate) { return rate == "LOCAL" ? std::string("0") : rate; };
  std::vector<std::string> lines{
      NumberText(record.UserRecordNumber),
      record.UserName,
      record.Password,
      NumberText(record.SecurityLevel),
      record.ExpertModeText,
      YesNo(record.AnsiMode == kOn),
      NumberText(record.MinutesRemaining),
      record.HomePhone,
      record.CallingFrom,
      record.BirthDate,
      NumberText(record.NodeNumber),
      NumberText(record.ComPort),
      local_as_zero(record.BaudText),
      local_as_zero(record.DteRateText),
      record.KeptText[15],
      YesNo(record.ErrorCorrecting == kOn),
      record.KeptText[17],
      record.SysopFullName,
  };
  WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
