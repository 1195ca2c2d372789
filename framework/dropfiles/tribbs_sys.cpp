// TRIBBS.SYS (kind 10): 18 lines kept exactly as the host wrote them, blanks included.

#include <iterator>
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

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 3;

constexpr int kLines = 18;
constexpr std::int16_t kLocationCode = 73;

std::string LocalAsZero(const std::string& rate) { return rate == "LOCAL" ? std::string("0") : rate; }
std::string RateOrLocal(const std::string& line) { return line == "0" ? std::string("LOCAL") : line; }

// The flags are "Y" or "N", maybe with blanks about them; the flag of line 6 is the host's ANSI.
template <auto Field>
constexpr DropLine BlankedFlag(int number) {
  return {number, [](DropRecord& r, const std::string& line) { r.*Field = IsYes(TrimBlanks(line)); },
          [](const DropRecord& r) { return std::string(YesNo(r.*Field)); }};
}

// Line 14 of 0 is the connect rate of line 13 again.
constexpr DropLine DteRateLine(int number) {
  return {number,
          [](DropRecord& r, const std::string& line) { r.DteRateText = line == "0" ? r.BaudText : line; },
          [](const DropRecord& r) { return LocalAsZero(r.DteRateText); }};
}

// Lines 15 and 17 go back as the host wrote them; line 7 is read as the host's minutes and
// written back as what is left now; line 18, the sysop's name, goes back as the door took it.
constexpr DropLine kTribbsSys[] = {
    drop_line::Number<&DropRecord::UserRecordNumber>(1),
    drop_line::Text<&DropRecord::UserName>(2),
    drop_line::Text<&DropRecord::Password>(3),
    drop_line::Number<&DropRecord::SecurityLevel>(4),
    drop_line::Text<&DropRecord::ExpertModeText, TrimBlanks>(5),
    BlankedFlag<&DropRecord::AnsiMode>(6),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining>(7),
    drop_line::Text<&DropRecord::HomePhone>(8),
    drop_line::Text<&DropRecord::CallingFrom>(9),
    drop_line::Text<&DropRecord::BirthDate>(10),
    drop_line::Number<&DropRecord::NodeNumber>(11),
    drop_line::Number<&DropRecord::ComPort>(12),
    drop_line::Text<&DropRecord::BaudText, RateOrLocal, LocalAsZero>(13),
    DteRateLine(14),
    drop_line::Kept<15>(),
    BlankedFlag<&DropRecord::ErrorCorrecting>(16),
    drop_line::Kept<17>(),
    drop_line::WrittenText<&DropRecord::SysopFullName>(18),
};
static_assert(std::size(kTribbsSys) == kLines);

}  // namespace

void ReadTribbsSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kTribbsSysKind;
  // Untrimmed: texts go back to the host exactly as read, so " 0" on line 13 is a rate, not "0".
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, false, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kTribbsSys, lines, record);
  auto blank = line(2).find(' ');
  if (blank != std::string::npos) record.UserFirstName = line(2).substr(0, blank);
  // Colour goes with the ANSI flag, or an ANSI caller sees only bright white.
  record.GraphicsCapable = record.AnsiMode;
  TakeHostNames(record, line(17), line(18));
  record.SysopFullName = TrimBlanks(line(18));
  blank = record.SysopFullName.find(' ');
  if (blank != std::string::npos) {
    record.SysopFirstName = record.SysopFullName.substr(0, blank);
    record.SysopLastName = record.SysopFullName.substr(blank + 1);
  }

  record.LocalDisplay = true;
  record.CallTime = HourMinuteText(*record.os.clock);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;
  record.LastDateCalled = "01-01-80";
}

DropWriteBack WriteTribbsSys(DropRecord& record, const std::string& path) {
  return WriteDropLines(record, path, WriteDropTable(kTribbsSys, record, kLines), kLines);
}

}  // namespace tessera::detail
