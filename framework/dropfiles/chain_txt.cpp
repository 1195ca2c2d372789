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

void ReadChainTxt() {
  Session.DropFileKind = kChainTxtKind;
  CheckDropFile(Session.DropFilePath, kLocationCode);
  const std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kLines, kLocationCode);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  // Every number is read before anything else is set, so a bad file changes nothing.
  const std::int16_t record = TextToInt16(line(1));
  const std::int16_t page_length = TextToInt16(line(10));
  const std::int32_t level = TextToInt32(line(11));
  // "    2225.00" seconds; a part minute is not the caller's to spend.
  const std::int16_t minutes = RoundToInt16(std::floor(LeadingNumber(line(16)) / 60.0));
  // Port 0 is also what a host writes for a caller who is not on one of its modems (telnet,
  // SSH): line 15 alone says whether the caller is at the host's own keyboard. Only an exact
  // "0" is, so a garbled or missing line never hands a caller's visit to the local console.
  const std::int16_t port = PortOfLine(line(21), kLocationCode);
  const bool local = line(15) == "0";

  Session.UserRecordNumber = record;
  Session.AliasName = line(2);
  Session.UserName = line(3).empty() ? line(2) : line(3);
  Session.LastDateCalled = ShortDate(line(8));
  Session.PageLength = page_length;
  Session.SecurityLevel = level;
  Session.GraphicsCapable = line(14) == "1" ? kOn : kOff;
  Session.MinutesLeft = minutes;
  if (local) {
    Session.ComPort = 0;
    Session.BaudText = "LOCAL";
  } else {
    Session.ComPort = port == 0 ? std::int16_t{1} : port;
    Session.BaudText = line(20);  // a rate, or "KB" for a caller on the network
  }
  Session.ComPortText = line(21);
  Session.DteRateText = line(31).empty() ? Session.BaudText : line(31);
  TakeHostNames(line(22), line(23));
  if (Session.NodeNumber < 1) Session.NodeNumber = 1;

  Session.LocalDisplay = kOn;
  Session.CallTime = HourMinuteText();
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.TimesOn = 1;
}

}  // namespace tessera::detail
