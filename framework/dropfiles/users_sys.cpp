// USERS.SYS (kind 2): the caller's full record from the host, beside its PCBOARD.SYS.
#include <utility>

#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "framework/core/number_text.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/drop_lines.h"
#include "framework/dropfiles/pcboard_sys.h"
#include "platform/linux/clock.h"
#include "platform/linux/door_error.h"
#include "platform/machine/dos_services.h"
#include "platform/linux/files.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"

namespace tessera::detail {

namespace {

constexpr std::size_t kShortRecord = 258;
constexpr std::size_t kAliasRecord = 285;
constexpr std::int16_t kAliasVersion = 1500;

// The USERS.SYS record. Numbers are 16-bit unless said; the values at 154, 226, 228, 232, 236 and
// 250 stay in the image and go back as read.
namespace users_sys {
constexpr std::size_t kVersion = 0, kWrittenMark = 39;  // the mark is the character with code 1
constexpr RecordField kUserName{40, 26}, kCity{66, 25}, kPassword{91, 13}, kDataPhone{104, 14},
    kHomePhone{118, 14}, kTimeWritten{134, 6};
constexpr std::size_t kExpertMode = 140;  // code 1 is expert
constexpr RecordField kProtocol{141, 1};
constexpr std::size_t kSecurityLevel = 145, kTimesOn = 147, kPageLength = 149, kUploads = 150, kDownloads = 152;
constexpr RecordField kComment{158, 31};
constexpr std::size_t kElapsedToday = 220, kExpirationDay = 222, kMessagesLeft = 254;  // messages: 32-bit
constexpr std::size_t kAliasFlag = 258;  // in the longer record only
constexpr RecordField kAlias{259, 26};
}  // namespace users_sys

std::string PcboardSysBeside(const std::string& drop) {
  return drop.substr(0, drop.size() >= 9 ? drop.size() - 9 : 0) + "PCBOARD.SYS";
}

}  // namespace

void ReadUsersSys(DropRecord& record, const std::string& path) {
  record.DropFileKind = kUsersSysKind;
  // A write-back a kill interrupted is finished before any file of its set is read.
  FinishInterruptedSets(record, path);
  std::string pcboard = platform::ReadWholeFile(PcboardSysBeside(path), platform::kHostTextFileLimit);
  if (pcboard.size() < kPcbSysLength) throw UnreadableCompanion{"Error reading PCBOARD.SYS"};
  TakePcboardSys(record, pcboard);
  ReadPcboardDat(record, path);
  ReadUsersRecord(record);

  std::string bytes = platform::ReadWholeFile(path, platform::kHostTextFileLimit);
  if (bytes.size() < kShortRecord) throw DoorError{errnum::kInputPastEnd};
  record.UsersSysVersion = platform::GetInt16(bytes, users_sys::kVersion);
  // Some hosts label a 258-byte file with a version that promises the alias: take what is there.
  std::size_t length =
      record.UsersSysVersion >= kAliasVersion && bytes.size() >= kAliasRecord ? kAliasRecord : kShortRecord;
  record.UsersSysImage = bytes.substr(0, length);
  record.UsersSysTail = bytes.substr(length);
  const std::string& image = record.UsersSysImage;

  record.UserName = TrimmedField(image, users_sys::kUserName);
  record.CallingFrom = TrimmedField(image, users_sys::kCity);
  record.Password = TrimmedField(image, users_sys::kPassword);
  record.DataPhone = TrimmedField(image, users_sys::kDataPhone);
  record.HomePhone = TrimmedField(image, users_sys::kHomePhone);
  record.ExpertModeText.assign(1, image[users_sys::kExpertMode] == '\x01' ? 'Y' : 'N');
  record.DefaultProtocol = FieldText(image, users_sys::kProtocol);
  record.SecurityLevel = platform::GetInt16(image, users_sys::kSecurityLevel);
  record.TimesOn = platform::GetInt16(image, users_sys::kTimesOn);
  record.PageLength = static_cast<std::uint8_t>(image[users_sys::kPageLength]);
  record.TotalUploads = platform::GetInt16(image, users_sys::kUploads);
  record.TotalDownloads = platform::GetInt16(image, users_sys::kDownloads);
  record.UserComment = TrimmedField(image, users_sys::kComment);
  record.ElapsedTodayMinutes = platform::GetInt16(image, users_sys::kElapsedToday);
  record.MessagesLeft = platform::GetInt32(image, users_sys::kMessagesLeft);
  if (length == kAliasRecord) {
    // Only the digit 0 says "no alias"; a NUL flag still carries one.
    bool no_alias = image[users_sys::kAliasFlag] == '0';
    record.AliasName = no_alias ? std::string() : TrimmedField(image, users_sys::kAlias);
  } else {
    record.AliasName.clear();
  }
}

DropWriteBack WriteUsersSys(DropRecord& record, const std::string& path) {
  const std::size_t length = record.UsersSysImage.size();
  if (length != kShortRecord && length != kAliasRecord) throw DoorError{errnum::kIllegalFunctionCall};
  // Level and page length are checked here, before any of the three files is touched.
  platform::FileChange users_record = UpdateUsersRecord(record);
  platform::FileChange pcboard_sys = RewritePcboardSys(record, PcboardSysBeside(path));

  std::string image = record.UsersSysImage;
  image[users_sys::kWrittenMark] = '\x01';
  PutFieldText(image, users_sys::kTimeWritten, HourMinuteText(*record.os.clock));
  PutFieldText(image, users_sys::kProtocol, record.DefaultProtocol);
  platform::PutInt16(image, users_sys::kSecurityLevel, Low16(record.SecurityLevel));
  image[users_sys::kPageLength] = static_cast<char>(static_cast<std::uint8_t>(record.PageLength));
  platform::PutInt16(image, users_sys::kUploads, Low16(record.TotalUploads));
  platform::PutInt16(image, users_sys::kDownloads, Low16(record.TotalDownloads));
  // The host adds the door's own minutes itself; only the sysop's adjustment is ours to add.
  // The minutes stop at the ends of the field: wrapped, a day's use past the top would reach the
  // host as a large negative count, a gift of time past the bottom as a day's worth used.
  platform::PutInt16(image, users_sys::kElapsedToday, Int16Within(std::int32_t{record.SysopTimeAdjust} + record.ElapsedTodayMinutes));
  platform::PutInt16(image, users_sys::kExpirationDay, Low16(ExpirationDayNumber(record.ExpirationDate)));
  platform::PutInt32(image, users_sys::kMessagesLeft, record.MessagesLeft);
  if (length == kAliasRecord) PutFieldText(image, users_sys::kAlias, record.AliasName);
  return WriteDropFiles(record, {std::move(users_record), std::move(pcboard_sys), {path, image + record.UsersSysTail}});
}

}  // namespace tessera::detail
