// SFDOORS.DAT (kind 7): up to 33 lines, times in seconds after midnight, TRUE/FALSE flags.

#include <string>
#include <vector>

#include <cmath>

#include "framework/core/number_text.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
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
          [](DropRecord& r, const std::string& line) {
            r.BaudText = std::nearbyint(LeadingNumber(line)) == 0 ? "LOCAL" : line;
          },
          [](const DropRecord& r) { return r.BaudText == "LOCAL" ? std::string("0") : r.BaudText; }};
}

constexpr DropLine ErrorCorrectingLine(int number) {
  return {number,
          [](DropRecord& r, const std::string& line) {
            r.ErrorCorrecting = Upper(line) == "TRUE";
          },
          [](const DropRecord& r) {
            return std::string(r.ErrorCorrecting ? "TRUE" : "FALSE");
          }};
}

// Lines 9, 10, 17 to 20, 22, 23 and 33 go back as the host wrote them, 8, 14, 15, 16 and 25 as
// numbers; line 7 is read as the host's minutes and written back as what is left now.
constexpr DropLine kSfdoorsDat[] = {
    drop_line::Number<&DropRecord::UserRecordNumber>(1),
    drop_line::Text<&DropRecord::UserName>(2),
    drop_line::Text<&DropRecord::Password>(3),
    drop_line::Text<&DropRecord::UserFirstName>(4),
    RateLine(5),
    drop_line::Number<&DropRecord::ComPort>(6),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining>(7),
    drop_line::KeptNumber<8, true>(),
    drop_line::Kept<9>(),
    drop_line::Kept<10>(),
    drop_line::Number<&DropRecord::SecurityLevel>(11),
    drop_line::Number<&DropRecord::TotalUploads>(12),
    drop_line::Number<&DropRecord::TotalDownloads>(13),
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
    drop_line::Number<&DropRecord::NodeNumber>(24),
    drop_line::KeptNumber<25, true>(),
    drop_line::Number<&DropRecord::FilesDownloadedToday>(26),
    drop_line::Number<&DropRecord::DailyDownloadLimitK>(27),
    drop_line::Number<&DropRecord::DailyDownloadK>(28),
    drop_line::Number<&DropRecord::TotalKUploaded>(29),
    drop_line::Number<&DropRecord::TotalKDownloaded>(30),
    drop_line::Text<&DropRecord::HomePhone>(31),
    drop_line::Text<&DropRecord::CallingFrom>(32),
    drop_line::Kept<33>(),
};

}  // namespace

void ReadSfdoorsDat(DropRecord& record, const std::string& path) {
  record.DropFileKind = kSfdoorsDatKind;
  record.LocalDisplay = true;
  std::string date = record.os.clock->DateText();  // MM-DD-YYYY
  record.LastDateCalled = LeftText(date, 6) + RightText(date, 2);
  record.CallTime = HourMinuteText(*record.os.clock);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;

  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kSfdoorsDat, lines, record);
  if (Upper(line(10)) == "TRUE") record.AnsiMode = record.GraphicsCapable = true;
  // The logon time in seconds after midnight, shown as hours and minutes without padding.
  std::int32_t logon = record.KeptNumber[15];
  record.CallTime = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
}

DropWriteBack WriteSfdoorsDat(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines = WriteDropTable(kSfdoorsDat, record, kLines);
  // An empty line 33 is left off, unless lines the host wrote after it must keep their places.
  if (lines.back().empty() && record.DropExtraLines.empty()) lines.resize(kAlwaysWritten);

  return WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
