// The rules every text drop file shares: the existence check, reading lines at any line end,
// numbers, yes/no lines, and a write-back that keeps the file's line ends and extra lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/session_record.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"

namespace tessera::detail {

// What a write-back has to tell the sysop, for the one who logs it: each way it lost some of its
// protection, or (when not empty) why nothing of it was written.
struct DropWriteBack {
  platform::WriteBackNotes notes;
  std::string nothing_written;
};

// A file the drop file needs beside it could not be read: the visit tells the local screen and
// ends with the text in the sysop's log.
struct UnreadableCompanion {
  const char* text;
};

// The drop file is missing or is not what the host writes: the run-time error the visit ends in,
// once the sysop has been told (ReadTellingSysop).
struct UnusableDropFile : DoorError {};

// "Error reading System File!!" on the local screen, then 4 seconds that a local key cuts short.
void ShowDropFileMessage(VisitState& visit);
// Runs a drop file's reader; a drop file it finds unusable is told to the sysop before the error
// goes on.
template <class Read>
void ReadTellingSysop(VisitState& visit, Read&& read) {
  try {
    read();
  } catch (const UnusableDropFile&) {
    ShowDropFileMessage(visit);
    throw;
  }
}

// Returns when the file exists; otherwise (as the sysop is told) "Error reading System File!!",
// a 4-second wait and error 53 with the format's location code. Does not return then.
void CheckDropFile(const std::string& path, std::int16_t location_code);
// A write-back set a kill interrupted is finished before any file of it is read; a dry run
// (--check) only says so.
void FinishInterruptedSets(const DropRecord& record, const std::string& path);
// What CheckDropFile does when the file is not there.
[[noreturn]] void MissingDropFile(std::int16_t location_code);

// A drop file that exists but is not what the host writes (not text, a port line that names
// nothing): "Error reading System File!!", a 4-second wait, then run-time error 5 with the
// location code in the place of the line. Nothing has been written, so the host's file stays as
// it was.
[[noreturn]] void BadDropFile(std::int16_t location_code);

// Lines 1 to maximum (index 0 is line 1), each trimmed of blanks unless trim is false; lines past
// the end of the file are empty. Remembers the file's line ends and the lines past maximum in the
// record for the writer. The carried lines (numbered from 1) are the ones the door only
// keeps to write back: they come as they are, untrimmed, whatever bytes they hold. Any other line
// that is not text makes a bad drop file (BadDropFile); a file that cannot be opened is a missing one
// (as CheckDropFile).
std::vector<std::string> ReadDropLines(DropRecord& record, const std::string& path, int maximum, std::int16_t location_code,
                                       bool trim = true, std::initializer_list<int> carried = {});

// Replaces the drop file with these lines, in the line ends the file came with. When the writer
// writes the format's last line, the lines that followed it when read come after it unchanged.
DropWriteBack WriteDropLines(const DropRecord& record, const std::string& path, std::vector<std::string> lines,
                             int format_last_line);
// Lands a write-back set together (platform::WriteFilesTogether) and returns its notes. Once the
// caller has hung up, a drop file of the set that is gone was removed by the host, which is done
// with the visit: nothing of the set is written, so no file the host discarded comes back, and the
// answer names what was gone. While the caller is still on, a removed file is written anew.
DropWriteBack WriteDropFiles(const DropRecord& record, const std::vector<platform::FileChange>& changes);
// Tells the sysop's log what a write-back had to say: one line for each note, or why nothing was
// written.
void TellWriteBack(VisitState& visit, const DropWriteBack& told);

std::string TrimBlanks(std::string_view text);
// The first n characters, or the whole text when it is shorter.
inline std::string LeftText(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }
// The last n characters, or the whole text when it is shorter.
inline std::string RightText(std::string_view text, std::size_t n) {
  return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}
// n characters from the 1-based position start; what there is of them.
inline std::string MidText(std::string_view text, std::size_t start, std::size_t n) {
  return start < 1 || start > text.size() ? std::string() : std::string(text.substr(start - 1, n));
}
std::string Upper(std::string_view text);
// Hosts write MM/DD/YY or MM-DD-YYYY; the door keeps MM-DD-YY. An empty line stays empty
// rather than coming back as a bare "--".
std::string ShortDate(const std::string& line);
// Decimal, "-" when negative, no blanks.
std::string NumberText(std::int32_t value);
// A yes/no line is yes only when it is exactly "Y".
bool IsYes(std::string_view line);
const char* YesNo(bool on);

// The port of a host's port line: 1 to 15 for "COMn:", "COMn" or the bare number n, 0 for the
// local logon "COM0:" / "COM0" / "0". Any other line is a bad drop file (BadDropFile). With
// any_port (the caller is on standard input and output, and no port is opened) every n is taken,
// a number past 32767 as 32767.
std::int16_t PortOfLine(const std::string& port_text, std::int16_t location_code, bool any_port);

// The BBS's and the sysop's names a drop file carries, taken only where the configuration file
// left them empty (a door started from the drop file itself has none). The sysop's full name is
// split at its first blank.
void TakeHostNames(DropRecord& record, const std::string& bbs_name, const std::string& sysop_name);

}  // namespace tessera::detail
