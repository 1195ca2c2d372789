// SFDOORS.DAT (kind 7): up to 33 lines, times in seconds after midnight, TRUE/FALSE flags.

#include <string>
#include <vector>

#include <cmath>

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_line_table.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_lines.h"
#include "platform/machine/platform.h"

namespace tessera::detail {

namespace {

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 3;

constexpr int kLines = 33;
constexpr int kAlwaysWritten = 32;
constexpr std::int16_t kLocationCode = 120;
// The host writes 0 for a caller at the keyboard; a word there reads as 0 too.
constexpr DropLine RateLine(int number) {
  return {number,
          [](SessionRecord& r, const std::string& line) {
            r.BaudText = std::nearbyint(LeadingNumber(line)) == 0 ? "LOCAL" : line;
          },
          [](const SessionRecord& r) { return r.BaudText == "LOCAL" ? std::string("0") : r.BaudText; }};
}

constexpr DropLine ErrorCorrectingLine(int number) {
  return {number,
          [](SessionRecord& r, const std::string& line) {
            r.ErrorCorrecting = Upper(line) == "TRUE";
          },
          [](const SessionRecord& r) {
            return std::string(r.ErrorCorrecting ? "TRUE" : "FALSE");
          }};
}

// Lines 9, 10, 17 to 20, 22, 23 and 33 go back as the host wrote them, 8, 14, 15, 16 and 25 as
// numbers; line 7 is read as the host's minutes and written back as what is left now.
constexpr DropLine kSfdoorsDat[] = {
    drop_line::Number<&SessionRecord::UserRecordNumber>(1),
    drop_line::Text<&SessionRecord::UserName>(2),
    drop_line::Text<&SessionRecord::Password>(3),
    drop_line::Text<&SessionRecord::UserFirstName>(4),
    RateLine(5),
    drop_line::Number<&SessionRecord::ComPort>(6),
    drop_line::Number<&SessionRecord::MinutesLeft, &SessionRecord::MinutesRemaining>(7),
    drop_line::KeptNumber<8, true>(),
    drop_line::Kept<9>(),
    drop_line::Kept<10>(),
    drop_line::Number<&SessionRecord::SecurityLevel>(11),
    drop_line::Number<&SessionRecord::TotalUploads>(12),
    drop_line::Number<&SessionRecord::TotalDownloads>(13),
    drop_line::KeptNumber<14>(),
    drop_line::KeptNumber<15, true>(),
    drop_line::KeptNumber<16, true>(),
    drop_line::Kept<17>(),
    drop_line::Kept<18>(),
    drop_line::Kept<19>(),
    drop_line::Kept<20>(),
    ErrorCorrectingLine(21),
    drop_line::Kept<22>(),
    drop_line::Kept<23>(),
    drop_line::Number<&SessionRecord::NodeNumber>(24),
    drop_line::KeptNumber<25, true>(),
    drop_line::Number<&SessionRecord::FilesDownloadedToday>(26),
    drop_line::Number<&SessionRecord::DailyDownloadLimitK>(27),
    drop_line::Number<&SessionRecord::DailyDownloadK>(28),
    drop_line::Number<&SessionRecord::TotalKUploaded>(29),
    drop_line::Number<&SessionRecord::TotalKDownloaded>(30),
    drop_line::Text<&SessionRecord::HomePhone>(31),
    drop_line::Text<&SessionRecord::CallingFrom>(32),
    drop_line::Kept<33>(),
};

}  // namespace

void ReadSfdoorsDat() {
  Session.DropFileKind = kSfdoorsDatKind;
  Session.LocalDisplay = true;
  std::string date = WallClock().DateText();  // MM-DD-YYYY
  Session.LastDateCalled = LeftText(date, 6) + RightText(date, 2);
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;

  CheckDropFile(Session.DropFilePath, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kSfdoorsDat, lines, Session);
  if (Upper(line(10)) == "TRUE") Session.AnsiMode = Session.GraphicsCapable = true;
  // The logon time in seconds after midnight, shown as hours and minutes without padding.
  std::int32_t logon = Session.KeptNumber[15];
  Session.CallTime = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
}

void WriteSfdoorsDat() {
  std::vector<std::string> lines = WriteDropTable(kSfdoorsDat, Session, kLines);
  // An empty line 33 is left off, unless lines the host wrote after it must keep their places.
  if (lines.back().empty() && Session.DropExtraLines.empty()) lines.resize(kAlwaysWritten);

  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
