// DOOR.SYS (kind 3): 52 lines in, 32, 33 or 52 lines back.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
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
    drop_line::Text<&SessionRecord::ComPortText>(1),
    drop_line::Text<&SessionRecord::RawBaudText>(2),
    drop_line::Number<&SessionRecord::DataBits>(3),
    drop_line::Number<&SessionRecord::NodeNumber>(4),
    drop_line::Text<&SessionRecord::DteRateText>(5),
    drop_line::YesNoFlag<&SessionRecord::LocalDisplay>(6),
    drop_line::YesNoFlag<&SessionRecord::PrinterOn>(7),
    drop_line::YesNoFlag<&SessionRecord::PageBell>(8),
    drop_line::YesNoFlag<&SessionRecord::CallerAlarm>(9),
    drop_line::Text<&SessionRecord::UserName>(10),
    drop_line::Text<&SessionRecord::CallingFrom>(11),
    drop_line::Text<&SessionRecord::HomePhone>(12),
    drop_line::Text<&SessionRecord::DataPhone>(13),
    drop_line::Text<&SessionRecord::Password>(14),
    drop_line::Number<&SessionRecord::SecurityLevel>(15),
    drop_line::Number<&SessionRecord::TimesOn>(16),
    drop_line::Text<&SessionRecord::LastDateCalled, ShortDate>(17),
    drop_line::Text<&SessionRecord::SecondsLeftText>(18),
    drop_line::Number<&SessionRecord::MinutesLeft, &SessionRecord::MinutesRemaining>(19),
    drop_line::Text<&SessionRecord::GraphicsModeText, Upper>(20),
    drop_line::Number<&SessionRecord::PageLength>(21),
    drop_line::Text<&SessionRecord::ExpertModeText>(22),
    drop_line::Text<&SessionRecord::ConferencesRegistered>(23),
    drop_line::Text<&SessionRecord::ConferenceExitedFrom, drop_line::AsRead, TrimBlanks>(24),
    drop_line::Text<&SessionRecord::ExpirationDate>(25),
    drop_line::Number<&SessionRecord::UserRecordNumber>(26),
    drop_line::Text<&SessionRecord::DefaultProtocol>(27),
    drop_line::Number<&SessionRecord::TotalUploads>(28),
    drop_line::Number<&SessionRecord::TotalDownloads>(29),
    drop_line::Number<&SessionRecord::DailyDownloadK>(30),
    drop_line::Number<&SessionRecord::DailyDownloadLimitK>(31),
    drop_line::Text<&SessionRecord::BirthDate>(32),
    drop_line::Text<&SessionRecord::MainDirPath>(33),
    drop_line::Text<&SessionRecord::GenDirPath>(34),
    drop_line::Text<&SessionRecord::DropSysopName>(35),
    drop_line::Text<&SessionRecord::AliasName>(36),
    drop_line::Text<&SessionRecord::EventTime>(37),
    drop_line::YesNoFlag<&SessionRecord::ErrorCorrecting>(38),
    drop_line::Text<&SessionRecord::AnsiNgText>(39),
    drop_line::Text<&SessionRecord::RecordLockingText>(40),
    drop_line::Number<&SessionRecord::DefaultColor>(41),
    drop_line::Number<&SessionRecord::TimeCredits>(42),
    drop_line::Text<&SessionRecord::LastNewFilesScan>(43),
    drop_line::Text<&SessionRecord::CallTime>(44),
    drop_line::Text<&SessionRecord::LastCallTime>(45),
    drop_line::Number<&SessionRecord::MaxDailyFiles>(46),
    drop_line::Number<&SessionRecord::FilesDownloadedToday>(47),
    drop_line::Number<&SessionRecord::TotalKUploaded>(48),
    drop_line::Number<&SessionRecord::TotalKDownloaded>(49),
    drop_line::Text<&SessionRecord::UserComment>(50),
    drop_line::Number<&SessionRecord::DoorsOpened>(51),
    drop_line::Number<&SessionRecord::MessagesLeft>(52),
};
static_assert(std::size(kDoorSys) == kDoorSysLines);

// Older hosts stop after line 32 or 33 and read the same short shape back.
constexpr int kShortLines = 32;

}  // namespace

void ReadDoorSys() {
  Session.DropFileKind = kDoorSysKind;
  CheckDropFile(Session.DropFilePath, kDoorSysLocation);
  const std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kDoorSysLines, kDoorSysLocation, true, {kPasswordLine});
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  ReadDropTable(kDoorSys, lines, Session);
  Session.BaudText = line(2);
  // "COM0:" and "LOCAL" are the host's local logon; any other line must name a port.
  if (Upper(Session.ComPortText) == "LOCAL") Session.ComPortText = "COM0:";
  Session.ComPort = PortOfLine(Session.ComPortText, kDoorSysLocation);
  if (Session.ComPort == 0) Session.BaudText = "LOCAL";
  Session.GraphicsCapable =
      Session.GraphicsModeText == "GR" || Session.GraphicsModeText == "RIP";
  TakeHostNames("", Session.DropSysopName);
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);

  // Hosts that leave the time of call out still need a start for the minutes used.
  if (Session.CallTime.empty()) {
    Session.CallTime = HourMinuteText();
    Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  }
}

void WriteDoorSys() {
  const int count = Session.MainDirPath.empty() ? kShortLines : Session.GenDirPath.empty() ? kShortLines + 1 : kDoorSysLines;
  WriteDropLines(Session.DropFilePath, WriteDropTable(kDoorSys, Session, count), kDoorSysLines);
}

}  // namespace tessera::detail
