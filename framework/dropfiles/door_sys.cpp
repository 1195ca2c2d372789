// DOOR.SYS (kind 3): 52 lines in, 32, 33 or 52 lines back.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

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

namespace tessera::detail {

namespace {

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 14;

constexpr std::int16_t kDoorSysLocation = 30;
constexpr int kDoorSysLines = 52;

// Line 2 is carried back as read, beside the rate the door works with; line 19 is read as the
// host's minutes and written back as what is left now; line 24 goes back without the blanks a
// PCBoard-family record pads it with.
constexpr DropLine kDoorSys[] = {
    drop_line::Text<&DropRecord::ComPortText>(1),
    drop_line::Text<&DropRecord::RawBaudText>(2),
    drop_line::Number<&DropRecord::DataBits>(3),
    drop_line::Number<&DropRecord::NodeNumber>(4),
    drop_line::Text<&DropRecord::DteRateText>(5),
    drop_line::YesNoFlag<&DropRecord::LocalDisplay>(6),
    drop_line::YesNoFlag<&DropRecord::PrinterOn>(7),
    drop_line::YesNoFlag<&DropRecord::PageBell>(8),
    drop_line::YesNoFlag<&DropRecord::CallerAlarm>(9),
    drop_line::Text<&DropRecord::UserName>(10),
    drop_line::Text<&DropRecord::CallingFrom>(11),
    drop_line::Text<&DropRecord::HomePhone>(12),
    drop_line::Text<&DropRecord::DataPhone>(13),
    drop_line::Text<&DropRecord::Password>(14),
    drop_line::Number<&DropRecord::SecurityLevel>(15),
    drop_line::Number<&DropRecord::TimesOn>(16),
    drop_line::Text<&DropRecord::LastDateCalled, ShortDate>(17),
    drop_line::Text<&DropRecord::SecondsLeftText>(18),
    drop_line::Number<&DropRecord::MinutesLeft, &DropRecord::MinutesRemaining>(19),
    drop_line::Text<&DropRecord::GraphicsModeText, Upper>(20),
    drop_line::Number<&DropRecord::PageLength>(21),
    drop_line::Text<&DropRecord::ExpertModeText>(22),
    drop_line::Text<&DropRecord::ConferencesRegistered>(23),
    drop_line::Text<&DropRecord::ConferenceExitedFrom, drop_line::AsRead, TrimBlanks>(24),
    drop_line::Text<&DropRecord::ExpirationDate>(25),
    drop_line::Number<&DropRecord::UserRecordNumber>(26),
    drop_line::Text<&DropRecord::DefaultProtocol>(27),
    drop_line::Number<&DropRecord::TotalUploads>(28),
    drop_line::Number<&DropRecord::TotalDownloads>(29),
    drop_line::Number<&DropRecord::DailyDownloadK>(30),
    drop_line::Number<&DropRecord::DailyDownloadLimitK>(31),
    drop_line::Text<&DropRecord::BirthDate>(32),
    drop_line::Text<&DropRecord::MainDirPath>(33),
    drop_line::Text<&DropRecord::GenDirPath>(34),
    drop_line::Text<&DropRecord::DropSysopName>(35),
    drop_line::Text<&DropRecord::AliasName>(36),
    drop_line::Text<&DropRecord::EventTime>(37),
    drop_line::YesNoFlag<&DropRecord::ErrorCorrecting>(38),
    drop_line::Text<&DropRecord::AnsiNgText>(39),
    drop_line::Text<&DropRecord::RecordLockingText>(40),
    drop_line::Number<&DropRecord::DefaultColor>(41),
    drop_line::Number<&DropRecord::TimeCredits>(42),
    drop_line::Text<&DropRecord::LastNewFilesScan>(43),
    drop_line::Text<&DropRecord::CallTime>(44),
    drop_line::Text<&DropRecord::LastCallTime>(45),
    drop_line::Number<&DropRecord::MaxDailyFiles>(46),
    drop_line::Number<&DropRecord::FilesDownloadedToday>(47),
    drop_line::Number<&DropRecord::TotalKUploaded>(48),
    drop_line::Number<&DropRecord::TotalKDownloaded>(49),
    drop_line::Text<&DropRecord::UserComment>(50),
    drop_line::Number<&DropRecord::DoorsOpened>(51),
    drop_line::Number<&DropRecord::MessagesLeft>(52),
};
static_assert(std::size(kDoorSys) == kDoorSysLines);

// Older hosts stop after line 32 or 33 and read the same short shape back.
constexpr int kShortLines = 32;

}  // namespace

void ReadDoorSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kDoorSysKind;
  const std::vector<std::string> lines = ReadDropLines(record, path, kDoorSysLines, kDoorSysLocation, true, {kPasswordLine});
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  ReadDropTable(kDoorSys, lines, record);
  record.BaudText = line(2);
  // "COM0:" and "LOCAL" are the host's local logon; any other line must name a port.
  if (Upper(record.ComPortText) == "LOCAL") record.ComPortText = "COM0:";
  record.ComPort = PortOfLine(record.ComPortText, kDoorSysLocation, record.StandardIoLine);
  if (record.ComPort == 0) record.BaudText = "LOCAL";
  record.GraphicsCapable =
      record.GraphicsModeText == "GR" || record.GraphicsModeText == "RIP";
  TakeHostNames(record, "", record.DropSysopName);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);

  // Hosts that leave the time of call out still need a start for the minutes used.
  if (record.CallTime.empty()) {
    record.CallTime = HourMinuteText(*record.os.clock);
    record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  }
}

DropWriteBack WriteDoorSys(DropRecord& record, const std::string& path) {
  const int count = record.MainDirPath.empty() ? kShortLines : record.GenDirPath.empty() ? kShortLines + 1 : kDoorSysLines;
  return WriteDropLines(record, path, WriteDropTable(kDoorSys, record, count), kDoorSysLines);
}

}  // namespace tessera::detail
