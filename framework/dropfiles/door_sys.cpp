// DOOR.SYS (kind 3): 52 lines in, 32, 33 or 52 lines back.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

namespace {

// The caller's password: carried back as the host wrote it, never read by the door.
constexpr int kPasswordLine = 14;

constexpr std::int16_t kDoorSysLocation = 30;
constexpr int kDoorSysLines = 52;

std::int16_t Flag(const std::string& line) { return IsYes(line) ? kOn : kOff; }
const char* FlagText(std::int16_t flag) { return YesNo(flag == kOn); }

}  // namespace

void ReadDoorSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kDoorSysKind;
  CheckDropFile(path, kDoorSysLocation);
  const std::vector<std::string> lines = ReadDropLines(record, path, kDoorSysLines, kDoorSysLocation, true, {kPasswordLine});
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  record.ComPortText = line(1);
  record.RawBaudText = line(2);
  record.BaudText = line(2);
  // "COM0:" and "LOCAL" are the host's local logon; any other line must name a port.
  if (Upper(record.ComPortText) == "LOCAL") record.ComPortText = "COM0:";
  record.ComPort = PortOfLine(record.ComPortText, kDoorSysLocation);
  if (record.ComPort == 0) record.BaudText = "LOCAL";

  record.DataBits = TextToInt16(line(3));
  record.NodeNumber = TextToInt16(line(4));
  record.DteRateText = line(5);
  record.LocalDisplay = Flag(line(6));
  record.PrinterOn = Flag(line(7));
  record.PageBell = Flag(line(8));
  record.CallerAlarm = Flag(line(9));
  record.UserName = line(10);
  record.CallingFrom = line(11);
  record.HomePhone = line(12);
  record.DataPhone = line(13);
  record.Password = line(14);
  record.SecurityLevel = TextToInt32(line(15));
  record.TimesOn = TextToInt16(line(16));
  record.LastDateCalled = ShortDate(line(17));
  record.SecondsLeftText = line(18);
  record.MinutesLeft = TextToInt16(line(19));
  record.GraphicsModeText = Upper(line(20));
  record.GraphicsCapable =
      (record.GraphicsModeText == "GR" || record.GraphicsModeText == "RIP") ? kOn : kOff;
  record.PageLength = TextToInt16(line(21));
  record.ExpertModeText = line(22);
  record.ConferencesRegistered = line(23);
  record.ConferenceExitedFrom = line(24);
  record.ExpirationDate = line(25);
  record.UserRecordNumber = TextToInt16(line(26));
  record.DefaultProtocol = line(27);
  record.TotalUploads = TextToInt32(line(28));
  record.TotalDownloads = TextToInt32(line(29));
  record.DailyDownloadK = TextToInt32(line(30));
  record.DailyDownloadLimitK = TextToInt32(line(31));
  record.BirthDate = line(32);
  record.MainDirPath = line(33);
  record.GenDirPath = line(34);
  record.DropSysopName = line(35);
  TakeHostNames(record, "", record.DropSysopName);
  record.AliasName = line(36);
  record.EventTime = line(37);
  record.ErrorCorrecting = IsYes(line(38)) ? 1 : 0;
  record.AnsiNgText = line(39);
  record.RecordLockingText = line(40);
  record.DefaultColor = TextToInt16(line(41));
  record.TimeCredits = TextToInt16(line(42));
  record.LastNewFilesScan = line(43);
  record.CallTime = line(44);
  record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  record.LastCallTime = line(45);
  record.MaxDailyFiles = TextToInt32(line(46));
  record.FilesDownloadedToday = TextToInt32(line(47));
  record.TotalKUploaded = TextToInt32(line(48));
  record.TotalKDownloaded = TextToInt32(line(49));
  record.UserComment = line(50);
  record.DoorsOpened = TextToInt16(line(51));
  record.MessagesLeft = TextToInt32(line(52));

  // Hosts that leave the time of call out still need a start for the minutes used.
  if (record.CallTime.empty()) {
    record.CallTime = HourMinuteText();
    record.CallTimeMinutes = HourMinuteToMinutes(record.CallTime);
  }
}

void WriteDoorSys(DropRecord& record, const std::string& path) {
  std::vector<std::string> lines = {
      record.ComPortText,
      record.RawBaudText,
      NumberText(record.DataBits),
      NumberText(record.NodeNumber),
      record.DteRateText,
      FlagText(record.LocalDisplay),
      FlagText(record.PrinterOn),
      FlagText(record.PageBell),
      FlagText(record.CallerAlarm),
      record.UserName,
      record.CallingFrom,
      record.HomePhone,
      record.DataPhone,
      record.Password,
      NumberText(record.SecurityLevel),
      NumberText(record.TimesOn),
      record.LastDateCalled,
      record.SecondsLeftText,
      NumberText(record.MinutesRemaining),
      record.GraphicsModeText,
      NumberText(record.PageLength),
      record.ExpertModeText,
      record.ConferencesRegistered,
      TrimBlanks(record.ConferenceExitedFrom),
      record.ExpirationDate,
      NumberText(record.UserRecordNumber),
      record.DefaultProtocol,
      NumberText(record.TotalUploads),
      NumberText(record.TotalDownloads),
      NumberText(record.DailyDownloadK),
      NumberText(record.DailyDownloadLimitK),
      record.BirthDate,
  };
  // Older hosts stop after line 32 or 33 and read the same short shape back.
  if (!record.MainDirPath.empty()) {
    lines.push_back(record.MainDirPath);
    if (!record.GenDirPath.empty()) {
      lines.insert(lines.end(), {
                                    record.GenDirPath,
                                    record.DropSysopName,
                                    record.AliasName,
                                    record.EventTime,
                                    YesNo(record.ErrorCorrecting != 0),
                                    record.AnsiNgText,
                                    record.RecordLockingText,
                                    NumberText(record.DefaultColor),
                                    NumberText(record.TimeCredits),
                                    record.LastNewFilesScan,
                                    record.CallTime,
                                    record.LastCallTime,
                                    NumberText(record.MaxDailyFiles),
                                    NumberText(record.FilesDownloadedToday),
                                    NumberText(record.TotalKUploaded),
                                    NumberText(record.TotalKDownloaded),
                                    record.UserComment,
                                    NumberText(record.DoorsOpened),
                                    NumberText(record.MessagesLeft),
                                });
    }
  }
  WriteDropLines(record, path, std::move(lines), kDoorSysLines);
}

}  // namespace tessera::detail
