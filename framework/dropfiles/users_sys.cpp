// USERS.SYS (kind 2): the caller's full record from the host, beside its PCBOARD.SYS.
#include <utility>

#include "framework/core/door_exit.h"
#include "framework/core/error_trap.h"
#include "framework/core/number_text.h"
#include "framework/core/platform_access.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/pcboard_sys.h"
#include "platform/clock.h"
#include "platform/door_error.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kShortRecord = 258;
constexpr std::size_t kAliasRecord = 285;
constexpr std::int16_t kAliasVersion = 1500;

std::string PcboardSysBeside() {
  const std::string& drop = Session.DropFilePath;
  return drop.substr(0, drop.size() >= 9 ? drop.size() - 9 : 0) + "PCBOARD.SYS";
}

std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

}  // namespace

void ReadUsersSys() {
  Session.DropFileKind = kUsersSysKind;
  std::string pcboard = platform::ReadWholeFile(PcboardSysBeside(), platform::kHostTextFileLimit);
  if (pcboard.size() < kPcbSysLength) {
    auto& console = *platform::Os().console;
    console.Bell();
    const char* text = "Error reading PCBOARD.SYS";
    console.Print(text);
    LogStartupText(text);
    console.NewLine();
    platform::DelaySecondsOrKey(4);
    throw DoorExit{0};
  }
  TakePcboardSys(pcboard);
  ReadPcboardDat();
  ReadUsersRecord();

  std::string bytes = platform::ReadWholeFile(Session.DropFilePath, platform::kHostTextFileLimit);
  if (bytes.size() < kShortRecord) throw DoorError{errnum::kInputPastEnd};
  Session.UsersSysVersion = platform::GetInt16(bytes, 0);
  // Some hosts label a 258-byte file with a version that promises the alias: take what is there.
  std::size_t length =
      Session.UsersSysVersion >= kAliasVersion && bytes.size() >= kAliasRecord ? kAliasRecord : kShortRecord;
  Session.UsersSysImage = bytes.substr(0, length);
  Session.UsersSysTail = bytes.substr(length);
  const std::string& image = Session.UsersSysImage;

  Session.UserName = TrimmedField(image, 40, 26);
  Session.CallingFrom = TrimmedField(image, 66, 25);
  Session.Password = TrimmedField(image, 91, 13);
  Session.DataPhone = TrimmedField(image, 104, 14);
  Session.HomePhone = TrimmedField(image, 118, 14);
  Session.ExpertModeText.assign(1, image[140] == '\x01' ? 'Y' : 'N');
  Session.DefaultProtocol = FieldText(image, 141, 1);
  Session.SecurityLevel = platform::GetInt16(image, 145);
  Session.TimesOn = platform::GetInt16(image, 147);
  Session.PageLength = static_cast<std::uint8_t>(image[149]);
  Session.TotalUploads = platform::GetInt16(image, 150);
  Session.TotalDownloads = platform::GetInt16(image, 152);
  Session.UserComment = TrimmedField(image, 158, 31);
  Session.ElapsedTodayMinutes = platform::GetInt16(image, 220);
  Session.MessagesLeft = platform::GetInt32(image, 254);
  // The values at 154, 226, 228, 232, 236 and 250 stay in the image and go back as read.
  if (length == kAliasRecord) {
    // Only the digit 0 says "no alias"; a NUL flag still carries one.
    bool no_alias = image[258] == '0';
    Session.AliasName = no_alias ? std::string() : TrimmedField(image, 259, 26);
  } else {
    Session.AliasName.clear();
  }
}

void WriteUsersSys() {
  const std::size_t length = Session.UsersSysImage.size();
  if (length != kShortRecord && length != kAliasRecord) throw DoorError{errnum::kIllegalFunctionCall};
  // Level and page length are checked here, before any of the three files is touched.
  platform::FileChange users_record = UpdateUsersRecord();
  platform::FileChange pcboard_sys = RewritePcboardSys(PcboardSysBeside());

  std::string image = Session.UsersSysImage;
  image[39] = '\x01';
  PutFieldText(image, 134, 6, HourMinuteText());
  PutFieldText(image, 141, 1, Session.DefaultProtocol);
  platform::PutInt16(image, 145, Low16(Session.SecurityLevel));
  image[149] = static_cast<char>(static_cast<std::uint8_t>(Session.PageLength));
  platform::PutInt16(image, 150, Low16(Session.TotalUploads));
  platform::PutInt16(image, 152, Low16(Session.TotalDownloads));
  // The host adds the door's own minutes itself; only the sysop's adjustment is ours to add.
  // The minutes stop at the ends of the field: wrapped, a day's use past the top would reach the
  // host as a large negative count, a gift of time past the bottom as a day's worth used.
  platform::PutInt16(image, 220, Int16Within(std::int32_t{Session.SysopTimeAdjust} + Session.ElapsedTodayMinutes));
  platform::PutInt16(image, 222, Low16(ExpirationDayNumber(Session.ExpirationDate)));
  platform::PutInt32(image, 254, Session.MessagesLeft);
  if (length == kAliasRecord) PutFieldText(image, 259, 26, Session.AliasName);
  platform::WriteFilesTogether({std::move(users_record), std::move(pcboard_sys),
                                {Session.DropFilePath, image + Session.UsersSysTail}});
}
