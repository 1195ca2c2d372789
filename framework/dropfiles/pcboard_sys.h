// The PCBoard host files: the PCBOARD.SYS record, the host's PCBOARD.DAT and the caller's record
// in the users file, shared by the PCBOARD.SYS and USERS.SYS kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

inline constexpr std::size_t kPcbSysLength = 128;
inline constexpr std::size_t kUsersRecordLength = 400;

// Finds the users file through PCBOARD.DAT (PCBDAT overrides where it is) and fills UsersFilePath.
void ReadPcboardDat();
// The write-back is one set of changes that lands together (platform::WriteFilesTogether), so each
// step only builds its file's new contents.
// The caller's users-file record with the current values, to be written in place; levels and page
// lengths that a byte cannot hold are the run-time error 5.
platform::FileChange UpdateUsersRecord();
// The PCBOARD.SYS at path with the updated record and the bytes that followed it.
platform::FileChange RewritePcboardSys(const std::string& path);

// Days from 1900 at 365.25 a year, without leap days inside the year.
std::int32_t DateNumber(std::int32_t year, std::int32_t month, std::int32_t day);
// The day number of a YYMMDD date; empty or all zeros gives 0.
std::int32_t ExpirationDayNumber(const std::string& yymmdd);

// Steps the two readers share.
// Takes the whole PCBOARD.SYS (at least one record) into the session by DropFileKind; an empty
// connect rate ends the run at once.
void TakePcboardSys(const std::string& bytes);
// Reads the caller's record from the users file and takes the fields DropFileKind reads.
void ReadUsersRecord();

// Record text fields. Hosts written in C pad with NULs: every NUL reads as a blank.
std::string FieldText(std::string_view image, std::size_t offset, std::size_t width);
std::string TrimmedField(std::string_view image, std::size_t offset, std::size_t width);
// Left-justified in width, cut or blank-filled.
void PutFieldText(std::string& image, std::size_t offset, std::size_t width, std::string_view text);
