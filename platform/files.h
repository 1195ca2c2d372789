// Files as the framework uses them: DOS-style names found on a Linux disk, text lines, records,
// and replacements that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The name as given when it exists; otherwise each part of the path matched without regard to
// letter case (the framework capitalises paths, sysops' files are lower case). Backslashes are
// separators. A name that matches nothing comes back with backslashes turned into slashes.
std::string ResolvePath(const std::string& name);

// True when the whole name can be opened for reading. Never prompts, never throws.
bool FileExists(const std::string& name);

// The whole file. Throws DoorError (53 missing, 76 missing directory, 70 refused, 57 I/O...).
std::string ReadWholeFile(const std::string& name);

// How a text file ended its lines.
enum class LineEnds : std::uint8_t { CrLf, Lf };

struct TextLines {
  std::vector<std::string> lines;  // without their line ends
  LineEnds ends = LineEnds::CrLf;  // Lf only when every line end of the file was a lone LF
};

// Splits at CR LF, a lone LF and a lone CR. A last line without a line end is still a line.
TextLines SplitLines(std::string_view bytes);
TextLines ReadTextLines(const std::string& name);
std::string JoinLines(const std::vector<std::string>& lines, LineEnds ends);

// Writes the new contents to a file beside the old one and renames it over the old one only when
// complete, keeping the old file's permissions. On failure the old file is untouched and a
// DoorError (61 disk full, 70, 57...) is thrown.
void ReplaceFile(const std::string& name, std::string_view contents);

// Fixed-length records, numbered from 1.
std::string ReadRecord(const std::string& name, std::int64_t record_number, std::size_t record_length);
// One positioned write of the record in place; the file is never truncated or rewritten.
void WriteRecordInPlace(const std::string& name, std::int64_t record_number, std::string_view record);

// Appends, creating the file when missing; a file created here is removed again when the bytes
// cannot be written.
void AppendToFile(const std::string& name, std::string_view bytes);

// Little-endian integers inside record images.
std::int16_t GetInt16(std::string_view image, std::size_t offset);
std::int32_t GetInt32(std::string_view image, std::size_t offset);
void PutInt16(std::string& image, std::size_t offset, std::int16_t value);
void PutInt32(std::string& image, std::size_t offset, std::int32_t value);

}  // namespace platform
