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

bool Flag2(std::string_view image, std::size_t offset) { return image.substr(offset, 2) == "-1"; }

void PutFlag2(std::string& image, std::size_t offset, bool flag) {
  image.replace(offset, 2, flag ? "-1" : " 0");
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
std::string UsersFileName(const DropRecord& record) {
  const std::string& path = record.UsersFilePath;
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

void TakePcboardSys(DropRecord& record, const std::string& bytes) {
  record.PcbSysImage = bytes.substr(0, kPcbSysLength);
  record.PcbSysTail = bytes.substr(kPcbSysLength);
  const std::string& image = record.PcbSysImage;

  record.DteRateText = TrimmedField(image, pcb_sys::kDteRate);
  record.BaudText = Upper(TrimmedField(image, pcb_sys::kConnectRate));
  // No connect rate: the host started the door without a caller. Leave quietly.
  if (record.BaudText.empty()) throw DoorExit{0};

  // USERS.SYS brings the caller's name, password and the host's own count of minutes.
  const bool own_kind = record.DropFileKind == kPcboardSysKind;
  record.LocalDisplay = Flag2(image, pcb_sys::kDisplay);
  record.PrinterOn = Flag2(image, pcb_sys::kPrinter);
  record.PageBell = Flag2(image, pcb_sys::kPageBell);
  record.CallerAlarm = Flag2(image, pcb_sys::kCallerAlarm);
  record.SysopNextFlag = TrimmedField(image, pcb_sys::kSysopNext);
  record.ErrorCorrecting = Flag2(image, pcb_sys::kErrorCorrecting);
  bool graphics = FieldText(image, pcb_sys::kGraphics) == "Y";
  record.GraphicsModeText = graphics ? "Y" : "N";
  record.GraphicsCapable = graphics;
  record.UserRecordNumber = platform::GetInt16(image, pcb_sys::kUserRecord);
  record.UserFirstName = TrimmedField(image, pcb_sys::kFirstName);
  if (own_kind) record.Password = TrimmedField(image, pcb_sys::kPassword);
  record.CallTimeMinutes = platform::GetInt16(image, pcb_sys::kLogonMinute);
  if (own_kind) record.MinutesUsed = platform::GetInt16(image, pcb_sys::kMinutesUsed);
  record.CallTime = FieldText(image, pcb_sys::kLogonTime);
  record.DownloadLimitBytes = std::int32_t{platform::GetInt16(image, pcb_sys::kDownloadLimitKb)} * 1024;
  record.ConferenceExitedFrom = FieldText(image, pcb_sys::kConferenceExited);
  if (own_kind) record.UserName = TrimmedField(image, pcb_sys::kUserName);
  record.MinutesLeft = platform::GetInt16(image, pcb_sys::kMinutesLeft);
  record.NodeNumber = ByteAt(image, pcb_sys::kNode);
  record.ComPort = TextToInt16(FieldText(image, pcb_sys::kComPort));
}

void ReadPcboardDat(DropRecord& record, const std::string& drop_file) {
  std::string path;
  const char* override_path = std::getenv("PCBDAT");
  if (override_path != nullptr && *override_path != '\0') {
    path = override_path;
  } else if (record.DropFileKind == kUsersSysKind) {
    const std::string& drop = drop_file;
    path = drop.substr(0, drop.size() >= 9 ? drop.size() - 9 : 0) + "PCBOARD.DAT";
  } else {
    std::string drop = TrimBlanks(drop_file);
    path = drop.substr(0, drop.size() >= 3 ? drop.size() - 3 : 0) + "DAT";
  }
  platform::TextLines text = platform::ReadTextLines(path);
  if (text.lines.size() < kPcboardDatLines) throw DoorError{errnum::kInputPastEnd};
  record.UsersFilePath = text.lines[28];
  // Line 78 set means the sysop is paged next; the readers keep a blank flag empty, so this
  // only acts on a flag set to a blank by other code.
  if (record.SysopNextFlag == " " && TextToInt32(text.lines[77]) == -1) record.SysopNextFlag = "X";
}

void ReadUsersRecord(DropRecord& record) {
  record.UsersRecordImage = platform::ReadRecord(UsersFileName(record), record.UserRecordNumber, kUsersRecordLength);
  const std::string& users = record.UsersRecordImage;
  // USERS.SYS carries the rest of the caller's record itself.
  const bool own_kind = record.DropFileKind == kPcboardSysKind;
  if (own_kind) {
    record.CallingFrom = TrimmedField(users, users_record::kCity);
    record.DataPhone = TrimmedField(users, users_record::kDataPhone);
    record.HomePhone = TrimmedField(users, users_record::kHomePhone);
  }
  record.LastDateCalled = DateFromYymmdd(TrimmedField(users, users_record::kLastDateCalled));
  if (own_kind) {
    record.ExpertModeText = FieldText(users, users_record::kExpertMode);
    record.DefaultProtocol = FieldText(users, users_record::kProtocol);
  }
  record.LastNewFilesScan = FieldText(users, users_record::kLastNewFilesScan);
  if (own_kind) {
    record.SecurityLevel = ByteAt(users, users_record::kSecurityLevel);
    record.TimesOn = platform::GetInt16(users, users_record::kTimesOn);
    record.PageLength = ByteAt(users, users_record::kPageLength);
    record.TotalUploads = platform::GetInt16(users, users_record::kUploads);
    record.TotalDownloads = platform::GetInt16(users, users_record::kDownloads);
    record.UserComment = FieldText(users, users_record::kComment);
  }
  record.ExpirationDate = FieldText(users, users_record::kExpirationDate);
}

void ReadPcboardSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kPcboardSysKind;
  CheckDropFile(path, kPcboardSysLocation);
  // A write-back a kill interrupted is finished before any file of its set is read.
  FinishInterruptedSets(record, path);
  std::string bytes = platform::ReadWholeFile(path, platform::kHostTextFileLimit);
  if (bytes.size() < kPcbSysLength) throw DoorError{errnum::kInputPastEnd};
  TakePcboardSys(record, bytes);
  ReadPcboardDat(record, path);
  ReadUsersRecord(record);
}

platform::FileChange UpdateUsersRecord(const DropRecord& record) {
  if (record.UsersRecordImage.size() != kUsersRecordLength) throw DoorError{errnum::kIllegalFunctionCall};
  std::string users = record.UsersRecordImage;
  // Both bytes are checked before anything is written, so a bad value leaves every file as it was.
  char level = ByteOf(record.SecurityLevel);
  char page_length = ByteOf(record.PageLength);
  PutFieldText(users, users_record::kCity, record.CallingFrom);
  PutFieldText(users, users_record::kDataPhone, record.DataPhone);
  PutFieldText(users, users_record::kHomePhone, record.HomePhone);
  PutFieldText(users, users_record::kLastDateCalled, YymmddFromDate(record.LastDateCalled));
  PutFieldText(users, users_record::kExpertMode, record.ExpertModeText);
  PutFieldText(users, users_record::kProtocol, record.DefaultProtocol);
  PutFieldText(users, users_record::kLastNewFilesScan, record.LastNewFilesScan);
  users[users_record::kSecurityLevel] = level;
  platform::PutInt16(users, users_record::kTimesOn, record.TimesOn);
  users[users_record::kPageLength] = page_length;
  platform::PutInt16(users, users_record::kUploads, Low16(record.TotalUploads));
  platform::PutInt16(users, users_record::kDownloads, Low16(record.TotalDownloads));
  PutFieldText(users, users_record::kComment, record.UserComment);
  PutFieldText(users, users_record::kExpirationDate, record.ExpirationDate);
  if (record.UserRecordNumber < 1) throw DoorError{errnum::kBadRecordNumber};
  // Every node shares this file: touch the caller's 400 bytes and nothing else.
  std::int64_t offset = (std::int64_t{record.UserRecordNumber} - 1) * std::int64_t{kUsersRecordLength};
  return platform::FileChange{UsersFileName(record), std::move(users), offset};
}

platform::FileChange RewritePcboardSys(const DropRecord& record, const std::string& path) {
  if (record.PcbSysImage.size() != kPcbSysLength) throw DoorError{errnum::kIllegalFunctionCall};
  std::string image = record.PcbSysImage;
  PutFlag2(image, pcb_sys::kDisplay, record.LocalDisplay);
  PutFlag2(image, pcb_sys::kPrinter, record.PrinterOn);
  PutFlag2(image, pcb_sys::kPageBell, record.PageBell);
  PutFlag2(image, pcb_sys::kCallerAlarm, record.CallerAlarm);
  PutFieldText(image, pcb_sys::kSysopNext, record.SysopNextFlag);
  PutFieldText(image, pcb_sys::kGraphics, record.GraphicsModeText);
  platform::PutInt16(image, pcb_sys::kMinutesUsed, record.MinutesUsed);
  platform::PutInt16(image, pcb_sys::kDownloadLimitKb, Low16(record.DownloadLimitBytes / 1024));
  // Beside USERS.SYS the host reads the language field exactly as it wrote it.
  if (record.DropFileKind != kUsersSysKind) LeftJustify(image, pcb_sys::kLanguage);
  platform::PutInt16(image, pcb_sys::kMinutesLeft, record.MinutesRemaining);
  return platform::FileChange{path, image + record.PcbSysTail};
}

DropWriteBack WritePcboardSys(DropRecord& record, const std::string& path) {
  // The host must never get the users record without PCBOARD.SYS, or the other way round.
  return WriteDropFiles(record, {UpdateUsersRecord(record), RewritePcboardSys(record, path)});
}

}  // namespace tessera::detail
