// Files as the framework uses them: DOS-style names found on a Linux disk, text lines, records,
// and replacements that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/descriptor.h"

namespace tessera::platform {

// The name as given when it exists; otherwise each part of the path matched without regard to
// letter case (the framework capitalises paths, sysops' files are lower case). Backslashes are
// separators. Where a part matches nothing, the parts found so far come back under their real
// names and the rest as given, with backslashes turned into slashes.
std::string ResolvePath(const std::string& name);

// Paths taken apart and put together as strings (the standard library's path type brings its
// locale machinery into every door, half a megabyte of each node's memory). The folder a path
// names its last part in: "a/b" gives "a", "/b" gives "/", "b" gives "".
std::string ParentFolder(const std::string& path);
// name inside folder; a name that begins at the root stays as it is, and "" is no folder.
std::string InFolder(const std::string& folder, const std::string& name);
// Both names lead to one file or folder (both must exist).
bool SameFile(const std::string& a, const std::string& b);
// Where this program's file is, as the kernel knows it; "" when it cannot say.
std::string ProgramFile();

// Every open below walks the path as OpenWalked (file_walk.h) does: a name at a time, each link
// checked as it is met, regular files only, never blocking on a FIFO or device.

// True when the name is a regular file that can be opened for reading. Never prompts, never
// throws, never waits on a FIFO or device.
bool FileExists(const std::string& name);
// A regular file open for reading, with its size at the open (the look that tells it is a regular
// file tells that too, so a reader sized by it asks nothing more before the first read) and the
// path it was opened by.
struct RegularFile {
  Descriptor fd;
  std::uintmax_t size = 0;
  std::string path;
  bool valid() const { return fd.valid(); }
};
// The same file opened for reading, to be read in pieces: the name as written first, then in
// other letter cases; invalid when it is missing or no regular file. A link the rule refuses, or
// a file this user may not read, is error 70: never taken for a file that is not there.
RegularFile OpenIfRegular(const std::string& name);
// The same for a path already resolved, opened exactly as named: no letter case is matched.
RegularFile OpenRegularFile(const std::string& path);
// Up to size bytes from the file position; 0 only at its end. Throws DoorError.
std::size_t ReadSome(const Descriptor& file, char* buffer, std::size_t size);
// The same from offset, leaving the file position as it was: a file held open is read from its
// start at every show, by each reader for itself.
std::size_t ReadSomeAt(const Descriptor& file, char* buffer, std::size_t size, std::uint64_t offset);

// No host writes a text drop file or configuration file anywhere near this size.
inline constexpr std::size_t kHostTextFileLimit = 1024 * 1024;

// The whole file, which must be a regular file of at most limit bytes: anything else (a FIFO, a
// device, a directory, a longer file) is error 64 and is read no further. Throws DoorError (53
// missing, 76 missing directory, 70 refused, 57 I/O...).
std::string ReadWholeFile(const std::string& name, std::size_t limit = SIZE_MAX);
// The rest of a file opened by OpenIfRegular; a file that grows past limit while it is read is
// error 64.
std::string ReadToEnd(const Descriptor& file, std::size_t limit = SIZE_MAX);

// How a text file ended its lines.
enum class LineEnds : std::uint8_t { CrLf, Lf, Cr };

struct TextLines {
  std::vector<std::string> lines;  // without their line ends
  // Lf or Cr only when every line end of the file was a lone LF, or every one a lone CR.
  LineEnds ends = LineEnds::CrLf;
};

// Splits at CR LF, a lone LF and a lone CR. A last line without a line end is still a line.
TextLines SplitLines(std::string_view bytes);
TextLines ReadTextLines(const std::string& name, std::size_t limit = kHostTextFileLimit);
std::string JoinLines(const std::vector<std::string>& lines, LineEnds ends);

// One host file's part of a write-back: its whole new contents, or one record written in place.
struct FileChange {
  std::string name;
  std::string contents;
  std::int64_t record_offset = -1;  // -1: contents are the whole file; else they go at this offset
};

// Lands every change or none. Each file is opened, checked and given its new contents (a complete
// replacement beside it, or reserved space for writing in place) before the first file changes;
// a failure then leaves every file as it was and throws DoorError (70 a file the door may not
// write, 61 disk full, 57...). A whole file is replaced by a rename only when that keeps what the
// host set: the same owner, group and mode, no other hard link, no access list, a directory the
// door can write. Otherwise the complete contents are written in place and flushed to disk. A
// symbolic link the walk trusts is written back at the file it points to; each file's folder is
// walked once and everything after works from it. No temporary file can be redirected by a name
// planted beside the file, and those left by a killed door are removed by the next.
// A set of more than one file lands through a journal beside the first file: a door killed
// while the set lands leaves it, and the next write-back there, or FinishInterruptedSet, lands the
// whole set from it. Comes back with one line for the sysop for each way the write-back had to
// take that loses some of this protection (a file written in place for want of an inode, a set
// landing without a journal).
// With `removed`, a whole file of the set that is no longer there (or whose folder is not) is not
// written anew: nothing of the set is written, and the paths of those missing are put there.
using WriteBackNotes = std::vector<std::string>;
WriteBackNotes WriteFilesTogether(const std::vector<FileChange>& changes, std::vector<std::string>* removed = nullptr);
WriteBackNotes ReplaceFile(const std::string& name, std::string_view contents);

// Before any file of a set is read: finishes, in the folder holding the named file, every set
// whose door was killed while it landed, and removes the temporary files dead doors left there.
// Only the door's user's own journals, written in that folder and no longer held by their writer,
// are acted on, and each file lands only in the folder it was written for. Throws DoorError when
// a file of such a set cannot be written or its path no longer reaches that folder (70), so that
// a half-landed set is never read as a whole. A dry run changes nothing. Comes back with the
// journals of the sets it finished (or, a dry run, would finish).
std::vector<std::string> FinishInterruptedSet(const std::string& name, bool dry_run = false);

// Removes, in directory, the temporary files of write-backs whose process is gone: only regular
// files of the door's user, named exactly as a write-back names them.
void RemoveStaleTemporaries(const std::string& directory);

// Fixed-length records, numbered from 1.
std::string ReadRecord(const std::string& name, std::int64_t record_number, std::size_t record_length);
// One positioned write of the record in place, flushed; the file is never truncated or rewritten.
void WriteRecordInPlace(const std::string& name, std::int64_t record_number, std::string_view record);

// Appends, creating the file when missing; a file created here is removed again when the bytes
// cannot be written. Only a regular file is written: a link at its name is refused (70), another
// user's link on the way too, and a FIFO or device is never waited on (64, or 57 for a FIFO nobody
// reads).
void AppendToFile(const std::string& name, std::string_view bytes);

// Little-endian integers inside record images.
std::int16_t GetInt16(std::string_view image, std::size_t offset);
std::int32_t GetInt32(std::string_view image, std::size_t offset);
void PutInt16(std::string& image, std::size_t offset, std::int16_t value);
void PutInt32(std::string& image, std::size_t offset, std::int32_t value);

}  // namespace tessera::platform
