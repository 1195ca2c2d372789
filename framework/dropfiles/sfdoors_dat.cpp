// SFDOORS.DAT (kind 7): up to 33 lines, times in seconds after midnight, TRUE/FALSE flags.

#include <array>
#include <string>
#include <vector>

#include <cmath>

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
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
constexpr std::array<int, 9> kKeptTextLines{9, 10, 17, 18, 19, 20, 22, 23, 33};
constexpr int kKeptInt16Line = 14;
constexpr std::array<int, 4> kKeptInt32Lines{8, 15, 16, 25};
// This format's own "yes" for an error-correcting connection.
constexpr std::int16_t kErrorCorrectingYes = 1;

}  // namespace

void ReadSfdoorsDat(DropRecord& record, const std::string& path) {
  record.DropFileKind = kSfdoorsDatKind;
  record.LocalDisplay = kOn;
  std::string date = WallClock().DateText();  // MM-DD-YYYY
  record.LastDateCalled = LeftText(date, 6) + RightText(date, 2);
  record.CallTime = HourMinuteText();
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;

  CheckDropFile(path, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptTextLines) record.KeptText[number] = line(number);
  record.KeptNumber[kKeptInt16Line] = TextToInt16(line(kKeptInt16Line));
  for (int number : kKeptInt32Lines) record.KeptNumber[number] = TextToInt32(line(number));

  record.UserRecordNumber = TextToInt16(line(1));
  record.UserName = line(2);
  record.Password = line(3);
  record.UserFirstName = line(4);
  // The host writes 0 for a caller at the keyboard; a word there reads as 0 too.
  record.BaudText = std::nearbyint(LeadingNumber(line(5))) == 0 ? "LOCAL" : line(5);
  record.ComPort = TextToInt16(line(6));
  record.MinutesLeft = TextToInt16(line(7));
  if (Upper(line(10)) == "TRUE") record.AnsiMode = record.GraphicsCapable = kOn;
  record.SecurityLevel = TextToInt32(line(11));
  record.TotalUploads = TextToInt32(line(12));
  record.TotalDownloads = TextToInt32(line(13));
  // The logon time in seconds after midnight, shown as hours and minutes without padding.
  std::int32_t logon = record.KeptNumber[15];
  record.CallTime = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
  if (Upper(line(21)) == "TRUE") record.ErrorCorrecting = kErrorCorrectingYes;
  record.NodeNumber = TextToInt16(line(24));
  record.FilesDownloadedToday = TextToInt32(line(26));
  record.DailyDownloadLimitK = TextToInt32(line(27));
  record.DailyDownloadK = TextToInt32(line(28));
  record.TotalKUploaded = TextToInt32(line(29));
  record.TotalKDownloaded = TextToInt32(line(30));
  record.HomePhone = line(31);
  record.CallingFrom = line(32);
}

void WriteSfdoorsDat(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptTextLines) line(number) = record.KeptText[number];
  line(kKeptInt16Line) = NumberText(record.KeptNumber[kKeptInt16Line]);
  for (int number : kKeptInt32Lines) line(number) = NumberText(record.KeptNumber[number]);

  line(1) = NumberText(record.UserRecordNumber);
  line(2) = record.UserName;
  line(3) = record.Password;
  line(4) = record.UserFirstName;
  line(5) = record.BaudText == "LOCAL" ? "0" : record.BaudText;
  line(6) = NumberText(record.ComPort);
  line(7) = NumberText(record.MinutesRemaining);
  line(11) = NumberText(record.SecurityLevel);
  line(12) = NumberText(record.TotalUploads);
  line(13) = NumberText(record.TotalDownloads);
  line(21) = record.ErrorCorrecting == kErrorCorrectingYes ? "TRUE" : "FALSE";
  line(24) = NumberText(record.NodeNumber);
  line(26) = NumberText(record.FilesDownloadedToday);
  line(27) = NumberText(record.DailyDownloadLimitK);
  line(28) = NumberText(record.DailyDownloadK);
  line(29) = NumberText(record.TotalKUploaded);
  line(30) = NumberText(record.TotalKDownloaded);
  line(31) = record.HomePhone;
  line(32) = record.CallingFrom;
  // An empty line 33 is left off, unless lines the host wrote after it must keep their places.
  if (line(kLines).empty() && record.DropExtraLines.empty()) lines.resize(kAlwaysWritten);

  WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
