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

void ReadDoorSys() {
  Session.DropFileKind = kDoorSysKind;
  CheckDropFile(Session.DropFilePath, kDoorSysLocation);
  const std::vector<std::string> lines = ReadDropLines(Session.DropFilePath, kDoorSysLines, kDoorSysLocation, true, {kPasswordLine});
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<std::size_t>(n - 1)]; };

  Session.ComPortText = line(1);
  Session.RawBaudText = line(2);
  Session.BaudText = line(2);
  // "COM0:" and "LOCAL" are the host's local logon; any other line must name a port.
  if (Upper(Session.ComPortText) == "LOCAL") Session.ComPortText = "COM0:";
  Session.ComPort = PortOfLine(Session.ComPortText, kDoorSysLocation);
  if (Session.ComPort == 0) Session.BaudText = "LOCAL";

  Session.DataBits = TextToInt16(line(3));
  Session.NodeNumber = TextToInt16(line(4));
  Session.DteRateText = line(5);
  Session.LocalDisplay = Flag(line(6));
  Session.PrinterOn = Flag(line(7));
  Session.PageBell = Flag(line(8));
  Session.CallerAlarm = Flag(line(9));
  Session.UserName = line(10);
  Session.CallingFrom = line(11);
  Session.HomePhone = line(12);
  Session.DataPhone = line(13);
  Session.Password = line(14);
  Session.SecurityLevel = TextToInt32(line(15));
  Session.TimesOn = TextToInt16(line(16));
  Session.LastDateCalled = ShortDate(line(17));
  Session.SecondsLeftText = line(18);
  Session.MinutesLeft = TextToInt16(line(19));
  Session.GraphicsModeText = Upper(line(20));
  Session.GraphicsCapable =
      (Session.GraphicsModeText == "GR" || Session.GraphicsModeText == "RIP") ? kOn : kOff;
  Session.PageLength = TextToInt16(line(21));
  Session.ExpertModeText = line(22);
  Session.ConferencesRegistered = line(23);
  Session.ConferenceExitedFrom = line(24);
  Session.ExpirationDate = line(25);
  Session.UserRecordNumber = TextToInt16(line(26));
  Session.DefaultProtocol = line(27);
  Session.TotalUploads = TextToInt32(line(28));
  Session.TotalDownloads = TextToInt32(line(29));
  Session.DailyDownloadK = TextToInt32(line(30));
  Session.DailyDownloadLimitK = TextToInt32(line(31));
  Session.BirthDate = line(32);
  Session.MainDirPath = line(33);
  Session.GenDirPath = line(34);
  Session.DropSysopName = line(35);
  TakeHostNames("", Session.DropSysopName);
  Session.AliasName = line(36);
  Session.EventTime = line(37);
  Session.ErrorCorrecting = IsYes(line(38)) ? 1 : 0;
  Session.AnsiNgText = line(39);
  Session.RecordLockingText = line(40);
  Session.DefaultColor = TextToInt16(line(41));
  Session.TimeCredits = TextToInt16(line(42));
  Session.LastNewFilesScan = line(43);
  Session.CallTime = line(44);
  Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  Session.LastCallTime = line(45);
  Session.MaxDailyFiles = TextToInt32(line(46));
  Session.FilesDownloadedToday = TextToInt32(line(47));
  Session.TotalKUploaded = TextToInt32(line(48));
  Session.TotalKDownloaded = TextToInt32(line(49));
  Session.UserComment = line(50);
  Session.DoorsOpened = TextToInt16(line(51));
  Session.MessagesLeft = TextToInt32(line(52));

  // Hosts that leave the time of call out still need a start for the minutes used.
  if (Session.CallTime.empty()) {
    Session.CallTime = HourMinuteText();
    Session.CallTimeMinutes = HourMinuteToMinutes(Session.CallTime);
  }
}

void WriteDoorSys() {
  std::vector<std::string> lines = {
      Session.ComPortText,
      Session.RawBaudText,
      NumberText(Session.DataBits),
      NumberText(Session.NodeNumber),
      Session.DteRateText,
      FlagText(Session.LocalDisplay),
      FlagText(Session.PrinterOn),
      FlagText(Session.PageBell),
      FlagText(Session.CallerAlarm),
      Session.UserName,
      Session.CallingFrom,
      Session.HomePhone,
      Session.DataPhone,
      Session.Password,
      NumberText(Session.SecurityLevel),
      NumberText(Session.TimesOn),
      Session.LastDateCalled,
      Session.SecondsLeftText,
      NumberText(Session.MinutesRemaining),
      Session.GraphicsModeText,
      NumberText(Session.PageLength),
      Session.ExpertModeText,
      Session.ConferencesRegistered,
      TrimBlanks(Session.ConferenceExitedFrom),
      Session.ExpirationDate,
      NumberText(Session.UserRecordNumber),
      Session.DefaultProtocol,
      NumberText(Session.TotalUploads),
      NumberText(Session.TotalDownloads),
      NumberText(Session.DailyDownloadK),
      NumberText(Session.DailyDownloadLimitK),
      Session.BirthDate,
  };
  // Older hosts stop after line 32 or 33 and read the same short shape back.
  if (!Session.MainDirPath.empty()) {
    lines.push_back(Session.MainDirPath);
    if (!Session.GenDirPath.empty()) {
      lines.insert(lines.end(), {
                                    Session.GenDirPath,
                                    Session.DropSysopName,
                                    Session.AliasName,
                                    Session.EventTime,
                                    YesNo(Session.ErrorCorrecting != 0),
                                    Session.AnsiNgText,
                                    Session.RecordLockingText,
                                    NumberText(Session.DefaultColor),
                                    NumberText(Session.TimeCredits),
                                    Session.LastNewFilesScan,
                                    Session.CallTime,
                                    Session.LastCallTime,
                                    NumberText(Session.MaxDailyFiles),
                                    NumberText(Session.FilesDownloadedToday),
                                    NumberText(Session.TotalKUploaded),
                                    NumberText(Session.TotalKDownloaded),
                                    Session.UserComment,
                                    NumberText(Session.DoorsOpened),
                                    NumberText(Session.MessagesLeft),
                                });
    }
  }
  WriteDropLines(Session.DropFilePath, std::move(lines), kDoorSysLines);
}

}  // namespace tessera::detail
