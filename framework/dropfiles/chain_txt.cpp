// CHAIN.TXT (kind 12): 37 lines (31 from older hosts) that WWIV-family hosts write for every
// chain they start. Never written back: these hosts keep the time used by their own clock.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

constexpr std::int16_t kLocationCode = 12;
constexpr int kLines = 37;

}  // namespace

void ReadChainTxt(DropRecord& record, const std::string& path) {
  record.DropFileKind = kChainTxtKind;
  const std::vector<std::string> lines = ReadDropLines(record, path, kLines, kLocationCode);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  // Every number is read before anything else is set, so a bad file changes nothing.
  const std::int16_t record_number = TextToInt16(line(1));
  const std::int16_t page_length = TextToInt16(line(10));
  const std::int32_t level = TextToInt32(line(11));
  // "    2225.00" seconds; a part minute is not the caller's to spend.
  const std::int16_t minutes = RoundToInt16(std::floor(LeadingNumber(line(16)) / 60.0));
  // Port 0 is also what a host writes for a caller who is not on one of its modems (telnet,
  // SSH): line 15 alone says whether the caller is at the host's own keyboard. Only an exact
  // "0" is, so a garbled or missing line never hands a caller's visit to the local console.
  const std::int16_t port = PortOfLine(line(21), kLocationCode, record.StandardIoLine);
  const bool local = line(15) == "0";

  record.UserRecordNumber = record_number;
  record.AliasName = line(2);
  record.UserName = line(3).empty() ? line(2) : line(3);
  // A first call says "Never." there: no date, rather than one made of its letters.
  const bool dated = !line(8).empty() && line(8)[0] >= '0' && line(8)[0] <= '9';
  record.LastDateCalled = dated ? ShortDate(line(8)) : std::string();
  record.PageLength = page_length;
  record.SecurityLevel = level;
  record.GraphicsCapable = line(14) == "1";
  record.MinutesLeft = minutes;
  if (local) {
    record.ComPort = 0;
    record.BaudText = "LOCAL";
  } else {
    record.ComPort = port == 0 ? std::int16_t{1} : port;
    record.BaudText = line(20);  // a rate, or "KB" for a caller on the network
  }
  record.ComPortText = line(21);
  record.DteRateText = line(31).empty() ? record.BaudText : line(31);
  TakeHostNames(record, line(22), line(23));
  if (record.NodeNumber < 1) record.NodeNumber = 1;

  record.LocalDisplay = true;
  record.CallTime = HourMinuteText(*record.os.clock);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.TimesOn = 1;
}

}  // namespace tessera::detail
