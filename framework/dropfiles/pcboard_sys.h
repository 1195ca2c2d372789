// The PCBoard host files: the PCBOARD.SYS record, the host's PCBOARD.DAT and the caller's record
// in the users file, shared by the PCBOARD.SYS and USERS.SYS kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/session_record.h"
#include "platform/linux/files.h"

namespace tessera::detail {

inline constexpr std::size_t kPcbSysLength = 128;
inline constexpr std::size_t kUsersRecordLength = 400;

// A field of a binary record: its offset from 0 and its width in bytes.
struct RecordField {
  std::size_t offset;
  std::size_t width;
};

// The PCBOARD.SYS record. Flags are two characters, "-1" or " 0"; numbers are 16-bit.
namespace pcb_sys {
inline constexpr std::size_t kDisplay = 0, kPrinter = 2, kPageBell = 4, kCallerAlarm = 6, kErrorCorrecting = 9;
inline constexpr RecordField kSysopNext{8, 1}, kGraphics{11, 1}, kDteRate{13, 5}, kConnectRate{18, 5};
inline constexpr std::size_t kUserRecord = 23;
inline constexpr RecordField kFirstName{25, 15}, kPassword{40, 12};
inline constexpr std::size_t kLogonMinute = 52, kMinutesUsed = 54;
inline constexpr RecordField kLogonTime{56, 5};
inline constexpr std::size_t kDownloadLimitKb = 63;
inline constexpr RecordField kConferenceExited{65, 1}, kLanguage{80, 4}, kUserName{84, 25};
inline constexpr std::size_t kMinutesLeft = 109, kNode = 111;  // the node is one byte
inline constexpr RecordField kComPort{125, 1};
}  // namespace pcb_sys

// The caller's record in the users file. Level and page length are one byte, counts 16-bit.
namespace users_record {
inline constexpr RecordField kCity{25, 24}, kDataPhone{61, 13}, kHomePhone{74, 13}, kLastDateCalled{87, 6};
inline constexpr RecordField kExpertMode{98, 1}, kProtocol{99, 1}, kLastNewFilesScan{101, 6};
inline constexpr std::size_t kSecurityLevel = 107, kTimesOn = 108, kPageLength = 110, kUploads = 111,
                             kDownloads = 113;
inline constexpr RecordField kComment{123, 30}, kExpirationDate{185, 6};
}  // namespace users_record

// The low 16 bits, as a 16-bit field stores a wider count.
std::int16_t Low16(std::int32_t value);

// Finds the users file through PCBOARD.DAT (PCBDAT overrides where it is) and fills UsersFilePath.
void ReadPcboardDat(DropRecord& record, const std::string& drop_file);
// The write-back is one set of changes that lands together (platform::WriteFilesTogether), so each
// step only builds its file's new contents.
// The caller's users-file record with the current values, to be written in place; levels and page
// lengths that a byte cannot hold are the run-time error 5.
platform::FileChange UpdateUsersRecord(const DropRecord& record);
// The PCBOARD.SYS at path with the updated record and the bytes that followed it.
platform::FileChange RewritePcboardSys(const DropRecord& record, const std::string& path);

// Days from 1900 at 365.25 a year, without leap days inside the year.
std::int32_t DateNumber(std::int32_t year, std::int32_t month, std::int32_t day);
// The day number of a YYMMDD date; empty or all zeros gives 0.
std::int32_t ExpirationDayNumber(const std::string& yymmdd);

// Steps the two readers share.
// Takes the whole PCBOARD.SYS (at least one record) into the session by DropFileKind; an empty
// connect rate ends the run at once.
void TakePcboardSys(DropRecord& record, const std::string& bytes);
// Reads the caller's record from the users file and takes the fields DropFileKind reads.
void ReadUsersRecord(DropRecord& record);

// Record text fields. Hosts written in C pad with NULs: every NUL reads as a blank.
std::string FieldText(std::string_view image, std::size_t offset, std::size_t width);
std::string TrimmedField(std::string_view image, std::size_t offset, std::size_t width);
// Left-justified in width, cut or blank-filled.
void PutFieldText(std::string& image, std::size_t offset, std::size_t width, std::string_view text);
inline std::string FieldText(std::string_view image, RecordField field) {
  return FieldText(image, field.offset, field.width);
}
inline std::string TrimmedField(std::string_view image, RecordField field) {
  return TrimmedField(image, field.offset, field.width);
}
inline void PutFieldText(std::string& image, RecordField field, std::string_view text) {
  PutFieldText(image, field.offset, field.width, text);
}

}  // namespace tessera::detail
