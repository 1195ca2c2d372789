// Run-time failures: one small exception carrying the error number the error log records.
#pragma once

#include <cstdint>
#include <string>

namespace tessera {

struct DoorError {
  std::int16_t number;
  std::int16_t line = 0;
};

namespace errnum {
inline constexpr std::int16_t kIllegalFunctionCall = 5;
inline constexpr std::int16_t kOverflow = 6;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kSubscriptOutOfRange = 9;
inline constexpr std::int16_t kOutOfStringSpace = 14;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kDeviceIoError = 57;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kBadRecordNumber = 63;
inline constexpr std::int16_t kBadFileName = 64;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kPathNotFound = 76;
}  // namespace errnum

namespace platform {
// The one place where an errno becomes an error number of the log.
std::int16_t ErrorNumberFromErrno(int error);
[[noreturn]] void ThrowErrno(int error);
}  // namespace platform

}  // namespace tessera
