#include "framework/dropfiles/drop_lines.h"

#include <algorithm>

#include "framework/core/error_trap.h"
#include "framework/core/number_text.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "platform/terminal/control_text.h"
#include "platform/linux/door_error.h"
#include "platform/machine/dos_services.h"
#include "platform/linux/files.h"
#include "platform/console/local_console.h"
#include "platform/machine/platform.h"
#include "platform/linux/system_log.h"

namespace tessera::detail {

// What the sysop sees before the error banner when the host's file is missing or unusable.
void ShowDropFileMessage(VisitState& visit) {
  auto& console = visit.Console();
  console.ClearWindow();
  console.Bell();
  console.SetColour(12, 0);
  console.Locate(19, 20);
  console.Print("Error reading System File!!");
  console.NewLine();
  platform::DelaySecondsOrKey(visit.os, 4);
}

namespace {

// Hosts write their drop files as text: letters, digits, CP437 graphics, tabs, a DOS end-of-file
// mark. Any other control byte (a NUL above all) in a line the door reads means the file is
// something else, and reading it as a caller's data would write a rewrite of garbage over the
// host's file.
bool LooksLikeText(std::string_view line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\f' && byte != 0x1a && byte != 0x1b) return false;
  }
  return true;
}

}  // namespace

void CheckDropFile(const std::string& path, std::int16_t location_code) {
  // Another user's link at the name is refused as such (70), never read and never "missing".
  if (platform::OpenIfRegular(path).valid()) return;
  MissingDropFile(location_code);
}

void FinishInterruptedSets(const DropRecord& record, const std::string& path) {
  const bool dry_run = record.os.dry_run;
  const std::vector<std::string> journals = platform::FinishInterruptedSet(path, dry_run);
  platform::SystemLog* log = record.os.system_log;
  if (!dry_run || log == nullptr) return;
  for (const std::string& journal : journals)
    log->Tell(platform::EscapeControls(journal) +
                  ": a write-back set a kill interrupted; a visit would finish it before reading its files",
              std::nullopt);
}

void MissingDropFile(std::int16_t location_code) { throw UnusableDropFile{{errnum::kFileNotFound, location_code}}; }

void BadDropFile(std::int16_t location_code) { throw UnusableDropFile{{errnum::kIllegalFunctionCall, location_code}}; }

std::vector<std::string> ReadDropLines(DropRecord& record, const std::string& path, int maximum, std::int16_t location_code, bool trim,
                                       std::initializer_list<int> carried) {
  // Opened once: a file that cannot be read as a regular file is the missing drop file.
  const platform::RegularFile file = platform::OpenIfRegular(path);
  if (!file.valid()) MissingDropFile(location_code);
  std::string bytes = platform::ReadToEnd(file.fd, platform::kHostTextFileLimit);
  // DOS tools end a text file with Ctrl-Z, and DOS text input stops there; read as a line it
  // would turn a 32-line DOOR.SYS into one with a line 33.
  while (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
  platform::TextLines text = platform::SplitLines(bytes);
  auto is_carried = [&carried](std::size_t index) {
    return std::find(carried.begin(), carried.end(), static_cast<int>(index) + 1) != carried.end();
  };
  // Only what the door reads must be text: a line it only carries back (a host's password hash as
  // raw bytes, say) may hold any byte but a line end, and goes back as it came.
  for (std::size_t i = 0; i < text.lines.size() && i < static_cast<std::size_t>(maximum); ++i)
    if (!is_carried(i) && !LooksLikeText(text.lines[i])) BadDropFile(location_code);
  record.DropLineEnds = text.ends;
  record.DropExtraLines.clear();
  std::vector<std::string> lines(static_cast<std::size_t>(maximum));
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (i < lines.size())
      lines[i] = trim && !is_carried(i) ? TrimBlanks(text.lines[i]) : text.lines[i];
    else
      record.DropExtraLines.push_back(text.lines[i]);
  }
  return lines;
}

DropWriteBack WriteDropLines(const DropRecord& record, const std::string& path, std::vector<std::string> lines, int format_last_line) {
  if (static_cast<int>(lines.size()) >= format_last_line)
    lines.insert(lines.end(), record.DropExtraLines.begin(), record.DropExtraLines.end());
  return WriteDropFiles(record, {platform::FileChange{path, platform::JoinLines(lines, record.DropLineEnds)}});
}

DropWriteBack WriteDropFiles(const DropRecord& record, const std::vector<platform::FileChange>& changes) {
  // The host may clear a node's files the moment its caller hangs up. What is gone is seen as the
  // set's files are opened for the write-back, not by a look of its own first. Only a whole file
  // is a drop file the host may discard; a record belongs to the host's own database.
  const bool hung_up = record.os.kit != nullptr && record.os.kit->CarrierGone();
  std::vector<std::string> removed;
  platform::WriteBackNotes notes = platform::WriteFilesTogether(changes, hung_up ? &removed : nullptr);
  if (removed.empty()) return {.notes = std::move(notes), .nothing_written = {}};
  std::string names;
  for (const std::string& path : removed) names += (names.empty() ? "" : ", ") + path;
  const std::string text = platform::EscapeControls(names) + (removed.size() == 1 ? " was" : " were") +
                           " removed by the host after the caller hung up: nothing written back";
  return {.notes = {}, .nothing_written = text};
}

void TellWriteBack(VisitState& visit, const DropWriteBack& told) {
  // The host removing its files at hang-up is its way of being done with the visit, no failure.
  if (!told.nothing_written.empty())
    if (platform::SystemLog* log = visit.os.system_log) log->Notice(told.nothing_written);
  for (const std::string& note : told.notes) LogStartupText(visit, platform::EscapeControls(note));
}

std::string TrimBlanks(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ShortDate(const std::string& line) {
  if (line.empty()) return {};
  return MidText(line, 1, 2) + "-" + MidText(line, 4, 2) + "-" + RightText(line, 2);
}

std::string NumberText(std::int32_t value) { return std::to_string(value); }

bool IsYes(std::string_view line) { return line == "Y"; }

const char* YesNo(bool on) { return on ? "Y" : "N"; }

std::int16_t PortOfLine(const std::string& port_text, std::int16_t location_code, bool any_port) {
  // "COM1:", "COM1", or the bare number; "COM0" is the host's own mark for a local logon.
  std::string digits = Upper(port_text);
  if (digits.rfind("COM", 0) == 0) digits.erase(0, 3);
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  // Anything else (a word, a garbled line) names neither a port nor a local logon: taking it for
  // a local logon would hand a caller's visit to whoever is on the door's terminal. A port past
  // COM15 is one only where no port is opened: some hosts write their socket's descriptor there.
  if (!number || (!any_port && (digits.size() > 2 || std::stoi(digits) > 15))) BadDropFile(location_code);
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  if (digits.size() - first > 5) return INT16_MAX;
  return static_cast<std::int16_t>(std::min(std::stoi(digits), static_cast<int>(INT16_MAX)));
}

void TakeHostNames(DropRecord& record, const std::string& bbs_name, const std::string& sysop_name) {
  if (TrimBlanks(record.BbsName).empty()) record.BbsName = TrimBlanks(bbs_name);
  if (!TrimBlanks(record.SysopFirstName + record.SysopLastName).empty()) return;
  record.SysopFullName = TrimBlanks(sysop_name);
  const auto blank = record.SysopFullName.find(' ');
  record.SysopFirstName = record.SysopFullName.substr(0, blank);
  record.SysopLastName = blank == std::string::npos ? std::string() : TrimBlanks(record.SysopFullName.substr(blank + 1));
}

}  // namespace tessera::detail
