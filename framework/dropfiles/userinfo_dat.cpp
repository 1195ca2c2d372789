// USERINFO.DAT (kind 8): 19 lines, read after the DOOR.SYS beside it and written back alone.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_line_table.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

constexpr std::int16_t kUserinfoDatLocation = 75;
constexpr int kUserinfoDatLines = 19;

// Lines the door has no use for are carried back as the host wrote them (10, 11, 13, 17 and 18
// as numbers); line 8 is read as the host's minutes and written back as what is left now.
constexpr DropLine kUserinfoDat[] = {
    drop_line::Text<&DropRecord::UserName>(1),
    drop_line::Text<&DropRecord::BaudText>(2),
    drop_line::Kept<3>(),
    drop_line::Text<&DropRecord::AnsiNgText>(4),
    drop_line::YesNoFlag<&DropRecord::ErrorCorrecting>(5),
    drop_line::Kept<6>(),
    drop_line::Kept<7>(),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining>(8),
    drop_line::Kept<9>(),
    drop_line::KeptNumber<10>(),
    drop_line::KeptNumber<11>(),
    drop_line::Kept<12>(),
    drop_line::KeptNumber<13>(),
    drop_line::Kept<14>(),
    drop_line::Text<&DropRecord::AliasName>(15),
    drop_line::Kept<16>(),
    drop_line::KeptNumber<17, true>(),
    drop_line::KeptNumber<18, true>(),
    drop_line::Text<&DropRecord::LastNewFilesScan, drop_line::AsRead, TrimBlanks>(19),
};
static_assert(std::size(kUserinfoDat) == kUserinfoDatLines);

}  // namespace

void ReadUserinfoDat(DropRecord& record, const std::string& path) {
  record.DropFileKind = kUserinfoDatKind;
  const std::vector<std::string> lines = ReadDropLines(record, path, kUserinfoDatLines, kUserinfoDatLocation);
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  record.KeptText.clear();
  record.KeptNumber.clear();
  ReadDropTable(kUserinfoDat, lines, record);
  // Line 6 is "HH:MM MM/DD/YY": the time of the call, then its date.
  record.CallTime = TrimBlanks(line(6).substr(0, 5));
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
}

DropWriteBack WriteUserinfoDat(DropRecord& record, const std::string& path) {
  return WriteDropLines(record, path, WriteDropTable(kUserinfoDat, record, kUserinfoDatLines), kUserinfoDatLines);
}

}  // namespace tessera::detail
