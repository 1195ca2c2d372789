// CALLINFO.BBS (kind 4): 36 lines, a connect-rate code on line 2 and the port on line 29.

#include <algorithm>
#include <array>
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

// Line 31 is the host's own rate for the line, when it wrote one.
constexpr DropLine DteRateLine(int number) {
  return {number,
          [](DropRecord& r, const std::string& line) {
            if (!line.empty()) r.DteRateText = line;
          },
          [](const DropRecord& r) { return r.DteRateText; }};
}

// Lines 10, 11, 18, 24, 27, 28, 32, 33, 34 and 36 go back as the host wrote them, 16 as a number;
// line 5 is read as the host's minutes and written back as what is left now.
constexpr DropLine kCallinfoBbs[] = {
    drop_line::Text<&DropRecord::UserName>(1),
    drop_line::Text<&DropRecord::BaudText, RateFromCode, CodeFromRate>(2),
    drop_line::Text<&DropRecord::CallingFrom>(3),
    drop_line::Number<&DropRecord::SecurityLevel>(4),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining>(5),
    drop_line::Text<&DropRecord::GraphicsModeText>(6),
    drop_line::Text<&DropRecord::Password>(7),
    drop_line::Number<&DropRecord::UserRecordNumber>(8),
    drop_line::Number<&DropRecord::MinutesUsed>(9),
    drop_line::Kept<10>(),
    drop_line::Kept<11>(),
    drop_line::Text<&DropRecord::ConferencesRegistered>(12),
    drop_line::Number<&DropRecord::FilesDownloadedToday>(13),
    drop_line::Number<&DropRecord::DailyDownloadLimitK>(14),
    drop_line::Number<&DropRecord::DailyDownloadK>(15),
    drop_line::KeptNumber<16, true>(),
    drop_line::Text<&DropRecord::HomePhone>(17),
    drop_line::Kept<18>(),
    drop_line::Text<&DropRecord::ExpertModeText>(19),
    drop_line::Text<&DropRecord::DefaultProtocol>(20),
    drop_line::Text<&DropRecord::LastNewFilesScan>(21),
    drop_line::Number<&DropRecord::TimesOn>(22),
    drop_line::Number<&DropRecord::PageLength>(23),
    drop_line::Kept<24>(),
    drop_line::Number<&DropRecord::TotalUploads>(25),
    drop_line::Number<&DropRecord::TotalDownloads>(26),
    drop_line::Kept<27>(),
    drop_line::Kept<28>(),
    drop_line::Text<&DropRecord::ComPortText>(29),
    drop_line::Text<&DropRecord::BirthDate>(30),
    DteRateLine(31),
    drop_line::Kept<32>(),
    drop_line::Kept<33>(),
    drop_line::Kept<34>(),
    drop_line::Number<&DropRecord::NodeNumber>(35),
    drop_line::Kept<36>(),
};

}  // namespace

void ReadCallinfoBbs(DropRecord& record, const std::string& path) {
  record.DropFileKind = kCallinfoBbsKind;
  std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode, true, {kPasswordLine});
  auto line = [&lines](int number) -> const std::string& { return lines[static_cast<std::size_t>(number - 1)]; };

  ReadDropTable(kCallinfoBbs, lines, record);

  record.GraphicsCapable = line(6) == "COLOR";
  record.CallTime = TrimBlanks(LeftText(line(11), 5));
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.LastDateCalled = LeftText(line(18), 8);
  std::replace(record.LastDateCalled.begin(), record.LastDateCalled.end(), '/', '-');
  if (Upper(line(28)) == "LOCAL") record.BaudText = "LOCAL";
  // A local logon writes "COM0" (or the word of line 28) here; any other line must name a port.
  record.ComPort = Upper(record.ComPortText) == "LOCAL" ? 0 : PortOfLine(record.ComPortText, kLocationCode, record.StandardIoLine);
  if (record.ComPort == 0) record.BaudText = "LOCAL";
  if (line(33).find("MNP") != std::string::npos) record.ErrorCorrecting = true;
  // No node line, or a node below 1, is node 1.
  if (record.NodeNumber < 1) record.NodeNumber = 1;
  record.LocalDisplay = true;
}

DropWriteBack WriteCallinfoBbs(DropRecord& record, const std::string& path) {
  return WriteDropLines(record, path, WriteDropTable(kCallinfoBbs, record, kLines), kLines);
}

}  // namespace tessera::detail
