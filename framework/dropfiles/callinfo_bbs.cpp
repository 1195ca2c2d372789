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

void ReadCallinfoBbs() {
  Session.DropFileKind = kCallinfoBbsKind;
  CheckDropFile(Session.DropFilePath, kLocationCode);
  std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) Session.KeptText[number] = line(number);

  Session.UserName = line(1);
  Session.BaudText = RateFromCode(line(2));
  Session.CallingFrom = line(3);
  Session.SecurityLevel = TextToInt32(line(4));
  Session.MinutesLeft = TextToInt16(line(5));
  Session.GraphicsModeText = line(6);
  Session.GraphicsCapable = line(6) == "COLOR" ? kOn : kOff;
  Session.Password = line(7);
  Session.UserRecordNumber = TextToInt16(line(8));
  Session.MinutesUsed = TextToInt16(line(9));
  Session.CallTime = TrimBlanks(LeftText(line(11), 5));
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.ConferencesRegistered = line(12);
  Session.FilesDownloadedToday = TextToInt32(line(13));
  Session.DailyDownloadLimitK = TextToInt32(line(14));
  Session.DailyDownloadK = TextToInt32(line(15));
  Session.KeptNumber[kKeptNumberLine] = TextToInt32(line(16));
  Session.HomePhone = line(17);
  Session.LastDateCalled = LeftText(line(18), 8);
  std::replace(Session.LastDateCalled.begin(), Session.LastDateCalled.end(), '/', '-');
  Session.ExpertModeText = line(19);
  Session.DefaultProtocol = line(20);
  Session.LastNewFilesScan = line(21);
  Session.TimesOn = TextToInt16(line(22));
  Session.PageLength = TextToInt16(line(23));
  Session.TotalUploads = TextToInt32(line(25));
  Session.TotalDownloads = TextToInt32(line(26));
  if (Upper(line(28)) == "LOCAL") Session.BaudText = "LOCAL";
  Session.ComPortText = line(29);
  // A local logon writes "COM0" (or the word of line 28) here; any other line must name a port.
  Session.ComPort = Upper(Session.ComPortText) == "LOCAL" ? 0 : PortOfLine(Session.ComPortText, kLocationCode);
  if (Session.ComPort == 0) Session.BaudText = "LOCAL";
  Session.BirthDate = line(30);
  Session.NodeNumber = 1;
  if (!line(31).empty()) Session.DteRateText = line(31);
  if (line(33).find("MNP") != std::string::npos) Session.ErrorCorrecting = kOn;
  if (!line(35).empty()) {
    Session.NodeNumber = TextToInt16(line(35));
    if (Session.NodeNumber < 1) Session.NodeNumber = 1;
  }
  Session.LocalDisplay = kOn;
}

void WriteCallinfoBbs() {
  std::vector<std::string> lines(kLines);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  for (int number : kKeptLines) line(number) = Session.KeptText[number];

  line(1) = Session.UserName;
  line(2) = CodeFromRate(Session.BaudText);
  line(3) = Session.CallingFrom;
  line(4) = NumberText(Session.SecurityLevel);
  line(5) = NumberText(Session.MinutesRemaining);
  line(6) = Session.GraphicsModeText;
  line(7) = Session.Password;
  line(8) = NumberText(Session.UserRecordNumber);
  line(9) = NumberText(Session.MinutesUsed);
  line(12) = Session.ConferencesRegistered;
  line(13) = NumberText(Session.FilesDownloadedToday);
  line(14) = NumberText(Session.DailyDownloadLimitK);
  line(15) = NumberText(Session.DailyDownloadK);
  line(16) = NumberText(Session.KeptNumber[kKeptNumberLine]);
  line(17) = Session.HomePhone;
  line(19) = Session.ExpertModeText;
  line(20) = Session.DefaultProtocol;
  line(21) = Session.LastNewFilesScan;
  line(22) = NumberText(Session.TimesOn);
  line(23) = NumberText(Session.PageLength);
  line(25) = NumberText(Session.TotalUploads);
  line(26) = NumberText(Session.TotalDownloads);
  line(29) = Session.ComPortText;
  line(30) = Session.BirthDate;
  line(31) = Session.DteRateText;
  line(35) = NumberText(Session.NodeNumber);

  WriteDropLines(Session.DropFilePath, std::move(lines), kLines);
}

}  // namespace tessera::detail
