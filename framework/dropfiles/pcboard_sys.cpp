// PCBOARD.SYS (kind 1) with the host's PCBOARD.DAT and users file.
#include "framework/dropfiles/pcboard_sys.h"

#include <cstdlib>

#include "framework/core/door_exit.h"
#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"

namespace tessera::detail {

namespace {

constexpr std::int16_t kPcboardSysLocation = 50;
constexpr std::size_t kPcboardDatLines = 119;

std::int16_t Flag2(std::string_view image, std::size_t offset) {
  return image.substr(offset, 2) == "-1" ? kOn : kOff;
}

void PutFlag2(std::string& image, std::size_t offset, std::int16_t flag) {
  image.replace(offset, 2, flag == kOn ? "-1" : " 0");
}

std::int16_t ByteAt(std::string_view image, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(image[offset]));
}

char ByteOf(std::int32_t value) {
  if (value < 0 || value > 255) throw DoorError{errnum::kIllegalFunctionCall};
  return static_cast<char>(static_cast<std::uint8_t>(value));
}

// The users file as PCBOARD.DAT names it. DOS ignored blanks after a name, so a line 29 with
// trailing blanks still finds the file when no file of the blank-ended name exists.
std::string UsersFileName() {
  const std::string& path = Session.UsersFilePath;
  if (platform::FileExists(path)) return path;
  auto last = path.find_last_not_of(' ');
  return last == std::string::npos ? path : path.substr(0, last + 1);
}

// YYMMDD as the host stores it, shown as MM-DD-YY.
std::string DateFromYymmdd(const std::string& yymmdd) {
  if (yymmdd.empty()) return {};
  return MidText(yymmdd, 3, 2) + "-" + MidText(yymmdd, 5, 2) + "-" + MidText(yymmdd, 1, 2);
}

std::string YymmddFromDate(const std::string& mm_dd_yy) {
  return RightText(mm_dd_yy, 2) + MidText(mm_dd_yy, 1, 2) + MidText(mm_dd_yy, 4, 2);
}

// The language extension; the host expects it left-justified.
void LeftJustify(std::string& image, RecordField language) {
  const auto [offset, width] = language;
  std::string field = image.substr(offset, width);
  auto first = field.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return;
  image.replace(offset, width, field.substr(first) + std::string(first, ' '));
}

}  // namespace

std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

std::string FieldText(std::string_view image, std::size_t offset, std::size_t width) {
  std::string text(image.substr(offset, width));
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

std::string TrimmedField(std::string_view image, std::size_t offset, std::size_t width) {
  return TrimBlanks(FieldText(image, offset, width));
}

void PutFieldText(std::string& image, std::size_t offset, std::size_t width, std::string_view text) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  image.replace(offset, width, field);
}

std::int32_t DateNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  static constexpr std::int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t n = (static_cast<std::int64_t>(year) - 1900) * 36525 / 100;
  n += day;
  if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
  return static_cast<std::int32_t>(n);
}

std::int32_t ExpirationDayNumber(const std::string& yymmdd) {
  std::string trimmed = TrimBlanks(yymmdd);
  if (trimmed.empty() || trimmed.find_first_not_of('0') == std::string::npos) return 0;
  std::int32_t yy = TextToInt16(MidText(yymmdd, 1, 2));
  // Two-digit years below 80 are this century's: a subscription running to 2026 must not be
  // handed back as a day of 1926, or the host expires the caller at once.
  std::int32_t year = yy < 80 ? 2000 + yy : 1900 + yy;
  return DateNumber(year, TextToInt16(MidText(yymmdd, 3, 2)), TextToInt16(MidText(yymmdd, 5, 2)));
}

void TakePcboardSys(const std::string& bytes) {
  Session.PcbSysImage = bytes.substr(0, kPcbSysLength);
  Session.PcbSysTail = bytes.substr(kPcbSysLength);
  const std::string& image = Session.PcbSysImage;

  Session.DteRateText = TrimmedField(image, pcb_sys::kDteRate);
  Session.BaudText = Upper(TrimmedField(image, pcb_sys::kConnectRate));
  // No connect rate: the host started the door without a caller. Leave quietly.
  if (Session.BaudText.empty()) throw DoorExit{0};

  // USERS.SYS brings the caller's name, password and the host's own count of minutes.
  const bool own_kind = Session.DropFileKind == kPcboardSysKind;
  Session.LocalDisplay = Flag2(image, pcb_sys::kDisplay);
  Session.PrinterOn = Flag2(image, pcb_sys::kPrinter);
  Session.PageBell = Flag2(image, pcb_sys::kPageBell);
  Session.CallerAlarm = Flag2(image, pcb_sys::kCallerAlarm);
  Session.SysopNextFlag = TrimmedField(image, pcb_sys::kSysopNext);
  Session.ErrorCorrecting = Flag2(image, pcb_sys::kErrorCorrecting);
  bool graphics = FieldText(image, pcb_sys::kGraphics) == "Y";
  Session.GraphicsModeText = graphics ? "Y" : "N";
  Session.GraphicsCapable = graphics ? kOn : kOff;
  Session.UserRecordNumber = platform::GetInt16(image, pcb_sys::kUserRecord);
  Session.UserFirstName = TrimmedField(image, pcb_sys::kFirstName);
  if (own_kind) Session.Password = TrimmedField(image, pcb_sys::kPassword);
  Session.CallTimeMinutes = platform::GetInt16(image, pcb_sys::kLogonMinute);
  if (own_kind) Session.MinutesUsed = platform::GetInt16(image, pcb_sys::kMinutesUsed);
  Session.CallTime = FieldText(image, pcb_sys::kLogonTime);
  Session.DownloadLimitBytes = std::int32_t{platform::GetInt16(image, pcb_sys::kDownloadLimitKb)} * 1024;
  Session.ConferenceExitedFrom = FieldText(image, pcb_sys::kConferenceExited);
  if (own_kind) Session.UserName = TrimmedField(image, pcb_sys::kUserName);
  Session.MinutesLeft = platform::GetInt16(image, pcb_sys::kMinutesLeft);
  Session.NodeNumber = ByteAt(image, pcb_sys::kNode);
  Session.ComPort = TextToInt16(FieldText(image, pcb_sys::kComPort));
}

void ReadPcboardDat() {
  std::string path;
  const char* override_path = std::getenv("PCBDAT");
  if (override_path != nullptr && *override_path != '\0') {
    path = override_path;
  } else if (Session.DropFileKind == kUsersSysKind) {
    const std::string& drop = Session.DropFilePath;
    path = drop.substr(0, drop.size() >= 9 ? drop.size() - 9 : 0) + "PCBOARD.DAT";
  } else {
    std::string drop = TrimBlanks(Session.DropFilePath);
    path = drop.substr(0, drop.size() >= 3 ? drop.size() - 3 : 0) + "DAT";
  }
  platform::TextLines text = platform::ReadTextLines(path);
  if (text.lines.size() < kPcboardDatLines) throw DoorError{errnum::kInputPastEnd};
  Session.UsersFilePath = text.lines[28];
  // Line 78 set means the sysop is paged next; the readers keep a blank flag empty, so this
  // only acts on a flag set to a blank by other code.
  if (Session.SysopNextFlag == " " && TextToInt32(text.lines[77]) == -1) Session.SysopNextFlag = "X";
}

void ReadUsersRecord() {
  Session.UsersRecordImage = platform::ReadRecord(UsersFileName(), Session.UserRecordNumber, kUsersRecordLength);
  const std::string& record = Session.UsersRecordImage;
  // USERS.SYS carries the rest of the caller's record itself.
  const bool own_kind = Session.DropFileKind == kPcboardSysKind;
  if (own_kind) {
    Session.CallingFrom = TrimmedField(record, users_record::kCity);
    Session.DataPhone = TrimmedField(record, users_record::kDataPhone);
    Session.HomePhone = TrimmedField(record, users_record::kHomePhone);
  }
  Session.LastDateCalled = DateFromYymmdd(TrimmedField(record, users_record::kLastDateCalled));
  if (own_kind) {
    Session.ExpertModeText = FieldText(record, users_record::kExpertMode);
    Session.DefaultProtocol = FieldText(record, users_record::kProtocol);
  }
  Session.LastNewFilesScan = FieldText(record, users_record::kLastNewFilesScan);
  if (own_kind) {
    Session.SecurityLevel = ByteAt(record, users_record::kSecurityLevel);
    Session.TimesOn = platform::GetInt16(record, users_record::kTimesOn);
    Session.PageLength = ByteAt(record, users_record::kPageLength);
    Session.TotalUploads = platform::GetInt16(record, users_record::kUploads);
    Session.TotalDownloads = platform::GetInt16(record, users_record::kDownloads);
    Session.UserComment = FieldText(record, users_record::kComment);
  }
  Session.ExpirationDate = FieldText(record, users_record::kExpirationDate);
}

void ReadPcboardSys() {
  Session.DropFileKind = kPcboardSysKind;
  CheckDropFile(Session.DropFilePath, kPcboardSysLocation);
  // A write-back a kill interrupted is finished before any file of its set is read.
  platform::FinishInterruptedSet(Session.DropFilePath);
  std::string bytes = platform::ReadWholeFile(Session.DropFilePath, platform::kHostTextFileLimit);
  if (bytes.size() < kPcbSysLength) throw DoorError{errnum::kInputPastEnd};
  TakePcboardSys(bytes);
  ReadPcboardDat();
  ReadUsersRecord();
}

platform::FileChange UpdateUsersRecord() {
  if (Session.UsersRecordImage.size() != kUsersRecordLength) throw DoorError{errnum::kIllegalFunctionCall};
  std::string record = Session.UsersRecordImage;
  // Both bytes are checked before anything is written, so a bad value leaves every file as it was.
  char level = ByteOf(Session.SecurityLevel);
  char page_length = ByteOf(Session.PageLength);
  PutFieldText(record, users_record::kCity, Session.CallingFrom);
  PutFieldText(record, users_record::kDataPhone, Session.DataPhone);
  PutFieldText(record, users_record::kHomePhone, Session.HomePhone);
  PutFieldText(record, users_record::kLastDateCalled, YymmddFromDate(Session.LastDateCalled));
  PutFieldText(record, users_record::kExpertMode, Session.ExpertModeText);
  PutFieldText(record, users_record::kProtocol, Session.DefaultProtocol);
  PutFieldText(record, users_record::kLastNewFilesScan, Session.LastNewFilesScan);
  record[users_record::kSecurityLevel] = level;
  platform::PutInt16(record, users_record::kTimesOn, Session.TimesOn);
  record[users_record::kPageLength] = page_length;
  platform::PutInt16(record, users_record::kUploads, Low16(Session.TotalUploads));
  platform::PutInt16(record, users_record::kDownloads, Low16(Session.TotalDownloads));
  PutFieldText(record, users_record::kComment, Session.UserComment);
  PutFieldText(record, users_record::kExpirationDate, Session.ExpirationDate);
  if (Session.UserRecordNumber < 1) throw DoorError{errnum::kBadRecordNumber};
  // Every node shares this file: touch the caller's 400 bytes and nothing else.
  std::int64_t offset = (std::int64_t{Session.UserRecordNumber} - 1) * std::int64_t{kUsersRecordLength};
  return platform::FileChange{UsersFileName(), std::move(record), offset};
}

platform::FileChange RewritePcboardSys(const std::string& path) {
  if (Session.PcbSysImage.size() != kPcbSysLength) throw DoorError{errnum::kIllegalFunctionCall};
  std::string image = Session.PcbSysImage;
  PutFlag2(image, pcb_sys::kDisplay, Session.LocalDisplay);
  PutFlag2(image, pcb_sys::kPrinter, Session.PrinterOn);
  PutFlag2(image, pcb_sys::kPageBell, Session.PageBell);
  PutFlag2(image, pcb_sys::kCallerAlarm, Session.CallerAlarm);
  PutFieldText(image, pcb_sys::kSysopNext, Session.SysopNextFlag);
  PutFieldText(image, pcb_sys::kGraphics, Session.GraphicsModeText);
  platform::PutInt16(image, pcb_sys::kMinutesUsed, Session.MinutesUsed);
  platform::PutInt16(image, pcb_sys::kDownloadLimitKb, Low16(Session.DownloadLimitBytes / 1024));
  // Beside USERS.SYS the host reads the language field exactly as it wrote it.
  if (Session.DropFileKind != kUsersSysKind) LeftJustify(image, pcb_sys::kLanguage);
  platform::PutInt16(image, pcb_sys::kMinutesLeft, Session.MinutesRemaining);
  return platform::FileChange{path, image + Session.PcbSysTail};
}

void WritePcboardSys() {
  // The host must never get the users record without PCBOARD.SYS, or the other way round.
  WriteDropFiles({UpdateUsersRecord(), RewritePcboardSys(Session.DropFilePath)});
}

}  // namespace tessera::detail
