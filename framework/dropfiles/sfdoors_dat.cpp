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

void ReadSfdoorsDat() {
  Session.DropFileKind = kSfdoorsDatKind;
  Session.LocalDisplay = kOn;
  std::string date = WallClock().DateText();  // MM-DD-YYYY
  Session.LastDateCalled = LeftText(date, 6) + RightText(date, 2);
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;

  CheckDropFile(Session.DropFilePath, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptTextLines) Session.KeptText[number] = line(number);
  Session.KeptNumber[kKeptInt16Line] = TextToInt16(line(kKeptInt16Line));
  for (int number : kKeptInt32Lines) Session.KeptNumber[number] = TextToInt32(line(number));

  Session.UserRecordNumber = TextToInt16(line(1));
  Session.UserName = line(2);
  Session.Password = line(3);
  Session.UserFirstName = line(4);
  // The host writes 0 for a caller at the keyboard; a word there reads as 0 too.
  Session.BaudText = std::nearbyint(LeadingNumber(line(5))) == 0 ? "LOCAL" : line(5);
  Session.ComPort = TextToInt16(line(6));
  Session.MinutesLeft = TextToInt16(line(7));
  if (Upper(line(10)) == "TRUE") Session.AnsiMode = Session.GraphicsCapable = kOn;
  Session.SecurityLevel = TextToInt32(line(11));
  Session.TotalUploads = TextToInt32(line(12));
  Session.TotalDownloads = TextToInt32(line(13));
  // The logon time in seconds after midnight, shown as hours and minutes without padding.
  std::int32_t logon = Session.KeptNumber[15];
  Session.CallTime = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
  if (Upper(line(21)) == "TRUE") Session.ErrorCorrecting = kErrorCorrectingYes;
  Session.NodeNumber = TextToInt16(line(24));
  Session.FilesDownloadedToday = TextToInt32(line(26));
  Session.DailyDownloadLimitK = TextToInt32(line(27));
  Session.DailyDownloadK = TextToInt32(line(28));
  Session.TotalKUploaded = TextToInt32(line(29));
  Session.TotalKDownloaded = TextToInt32(line(30));
  Session.HomePhone = line(31);
  Session.CallingFrom = line(32);
}

void WriteSfdoorsDat() {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptTextLines) line(number) = Session.KeptText[number];
  line(kKeptInt16Line) = NumberText(Session.KeptNumber[kKeptInt16Line]);
  for (int number : kKeptInt32Lines) line(number) = NumberText(Session.KeptNumber[number]);

  line(1) = NumberText(Session.UserRecordNumber);
  line(2) = Session.UserName;
  line(3) = Session.Password;
  line(4) = Session.UserFirstName;
  line(5) = Session.BaudText == "LOCAL" ? "0" : Session.BaudText;
  line(6) = NumberText(Session.ComPort);
  line(7) = NumberText(Session.MinutesRemaining);
  line(11) = NumberText(Session.SecurityLevel);
  line(12) = NumberText(Session.TotalUploads);
  line(13) = NumberText(Session.TotalDownloads);
  line(21) = Session.ErrorCorrecting == kErrorCorrectingYes ? "TRUE" : "FALSE";
  line(24) = NumberText(Session.NodeNumber);
  line(26) = NumberText(Session.FilesDownloadedToday);
  line(27) = NumberText(Session.DailyDownloadLimitK);
  line(28) = NumberText(Session.DailyDownloadK);
  line(29) = NumberText(Session.TotalKUploaded);
  line(30) = NumberText(Session.TotalKDownloaded);
  line(31) = Session.HomePhone;
  line(32) = Session.CallingFrom;
  // An empty line 33 is left off, unless lines the host wrote after it must keep their places.
  if (line(kLines).empty() && Session.DropExtraLines.empty()) lines.resize(kAlwaysWritten);

  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
