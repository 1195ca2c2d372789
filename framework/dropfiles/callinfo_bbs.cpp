// CALLINFO.BBS (kind 4): 36 lines, a connect-rate code on line 2 and the port on line 29.

#include <algorithm>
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

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 7;

constexpr int kLines = 36;
constexpr std::int16_t kLocationCode = 20;

struct RateCode {
  const char* code;
  const char* rate;
};
// The host writes a one-digit code, not the rate; "5" is its mark for a caller at the keyboard.
constexpr std::array<RateCode, 6> kRateCodes{{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}}};

std::string RateFromCode(const std::string& line) {
  for (const auto& row : kRateCodes)
    if (line == row.code) return row.rate;
  return line;
}

std::string CodeFromRate(const std::string& rate) {
  for (const auto& row : kRateCodes)
    if (rate == row.rate) return row.code;
  return rate;
}

// Lines carried from reader to writer untouched (line 16 as a number).
constexpr std::array<int, 10> kKeptLines{10, 11, 18, 24, 27, 28, 32, 33, 34, 36};
constexpr int kKeptNumberLine = 16;

}  // namespace

void ReadCallinfoBbs(DropRecord& record, const std::string& path) {
  record.DropFileKind = kCallinfoBbsKind;
  CheckDropFile(path, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) record.KeptText[number] = line(number);

  record.UserName = line(1);
  record.BaudText = RateFromCode(line(2));
  record.CallingFrom = line(3);
  record.SecurityLevel = TextToInt32(line(4));
  record.MinutesLeft = TextToInt16(line(5));
  record.GraphicsModeText = line(6);
  record.GraphicsCapable = line(6) == "COLOR" ? kOn : kOff;
  record.Password = line(7);
  record.UserRecordNumber = TextToInt16(line(8));
  record.MinutesUsed = TextToInt16(line(9));
  record.CallTime = TrimBlanks(LeftText(line(11), 5));
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.ConferencesRegistered = line(12);
  record.FilesDownloadedToday = TextToInt32(line(13));
  record.DailyDownloadLimitK = TextToInt32(line(14));
  record.DailyDownloadK = TextToInt32(line(15));
  record.KeptNumber[kKeptNumberLine] = TextToInt32(line(16));
  record.HomePhone = line(17);
  record.LastDateCalled = LeftText(line(18), 8);
  std::replace(record.LastDateCalled.begin(), record.LastDateCalled.end(), '/', '-');
  record.ExpertModeText = line(19);
  record.DefaultProtocol = line(20);
  record.LastNewFilesScan = line(21);
  record.TimesOn = TextToInt16(line(22));
  record.PageLength = TextToInt16(line(23));
  record.TotalUploads = TextToInt32(line(25));
  record.TotalDownloads = TextToInt32(line(26));
  if (Upper(line(28)) == "LOCAL") record.BaudText = "LOCAL";
  record.ComPortText = line(29);
  // A local logon writes "COM0" (or the word of line 28) here; any other line must name a port.
  record.ComPort = Upper(record.ComPortText) == "LOCAL" ? 0 : PortOfLine(record.ComPortText, kLocationCode);
  if (record.ComPort == 0) record.BaudText = "LOCAL";
  record.BirthDate = line(30);
  record.NodeNumber = 1;
  if (!line(31).empty()) record.DteRateText = line(31);
  if (line(33).find("MNP") != std::string::npos) record.ErrorCorrecting = kOn;
  if (!line(35).empty()) {
    record.NodeNumber = TextToInt16(line(35));
    if (record.NodeNumber < 1) record.NodeNumber = 1;
  }
  record.LocalDisplay = kOn;
}

void WriteCallinfoBbs(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) line(number) = record.KeptText[number];

  line(1) = record.UserName;
  line(2) = CodeFromRate(record.BaudText);
  line(3) = record.CallingFrom;
  line(4) = NumberText(record.SecurityLevel);
  line(5) = NumberText(record.MinutesRemaining);
  line(6) = record.GraphicsModeText;
  line(7) = record.Password;
  line(8) = NumberText(record.UserRecordNumber);
  line(9) = NumberText(record.MinutesUsed);
  line(12) = record.ConferencesRegistered;
  line(13) = NumberText(record.FilesDownloadedToday);
  line(14) = NumberText(record.DailyDownloadLimitK);
  line(15) = NumberText(record.DailyDownloadK);
  line(16) = NumberText(record.KeptNumber[kKeptNumberLine]);
  line(17) = record.HomePhone;
  line(19) = record.ExpertModeText;
  line(20) = record.DefaultProtocol;
  line(21) = record.LastNewFilesScan;
  line(22) = NumberText(record.TimesOn);
  line(23) = NumberText(record.PageLength);
  line(25) = NumberText(record.TotalUploads);
  line(26) = NumberText(record.TotalDownloads);
  line(29) = record.ComPortText;
  line(30) = record.BirthDate;
  line(31) = record.DteRateText;
  line(35) = NumberText(record.NodeNumber);

  WriteDropLines(record, path, std::move(lines), kLines);
}

}  // namespace tessera::detail
