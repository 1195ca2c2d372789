#include "framework/core/error_trap.h"

#include <cctype>
#include <exception>

#include "framework/core/door_exit.h"
#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "platform/machine/dos_services.h"
#include "platform/linux/door_error.h"
#include "platform/terminal/control_text.h"
#include "platform/linux/files.h"
#include "platform/linux/system_log.h"

namespace tessera::detail {

namespace {

// A table in the program's constants: nothing of it is built at the start or taken apart at the exit.
struct ErrorMessage {
  std::int16_t number;
  const char* text;
};
constexpr ErrorMessage kErrorMessageTable[] = {
    {1, "NEXT without FOR"},        {2, "Syntax Error"},         {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},             {5, "Illegal Function Call"}, {6, "Overflow"},
    {7, "Out of Memory"},           {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},       {13, "Type Mismatch"},       {14, "Out of String Space"},
    {24, "Device Timeout"},         {26, "FOR without NEXT"},    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},     {50, "FIELD overflow"},      {52, "Bad File Number"},
    {53, "File not found"},         {54, "Bad File Mode"},       {55, "File already OPEN"},
    {57, "Device I/O Error"},       {58, "File Already Exists"}, {61, "Disk Full"},
    {62, "Input Past End"},         {63, "Bad record number"},   {64, "Bad file name"},
    {68, "Device unavailable"},     {70, "Permission denied"},   {75, "Path/File access error"},
    {76, "Path not found"},
};

// A number as the log prints it: a blank (or the minus sign), the digits, one blank.
std::string PrintedNumber(std::int16_t n) {
  // The value is widened before it is negated because 32768 does not fit 16 bits. 53 prints as "
  // 53 " and -1 as "-1 ".
  std::string digits = std::to_string(n < 0 ? -static_cast<int>(n) : static_cast<int>(n));
  return (n < 0 ? "-" : " ") + digits + " ";
}

// The system log gathers every node's lines: each says which node it came from, once known.
void ToSystemLog(VisitState& visit, std::string line) {
  platform::SystemLog* log = visit.os.system_log;
  if (log == nullptr) return;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (visit.caller.NodeNumber > 0) line = "node " + std::to_string(visit.caller.NodeNumber) + ": " + line;
  log->Write(line);
}

}  // namespace

const char* ErrorMessageText(std::int16_t number) {
  for (const ErrorMessage& message : kErrorMessageTable)
    if (message.number == number) return message.text;
  return "Undefined error";
}

std::string ErrorLogLine(std::int16_t number, std::int16_t line, const std::string& date, const std::string& time) {
  // The numbers bring their own blanks, which is why "in Line" has none after it and two blanks
  // appear before 53 in the finished line.
  return "Tessera: ERROR # " + PrintedNumber(number) + " in Line" + PrintedNumber(line) + " ON " + date + " AT " +
         time + "\r\n";
}

std::string TextLogLine(const std::string& text, const std::string& date, const std::string& time) {
  return "Tessera: " + text + " ON " + date + " AT " + time + "\r\n";
}

std::string FailingFile(VisitState& visit) {
  // The drop file path is resolved first, so the sysop sees the file name as found on disk. The
  // result can be empty early in start-up, and callers then leave out the file prefix.
  if (!visit.setup.DropFilePath.empty()) return platform::ResolvePath(visit.setup.DropFilePath);
  return visit.setup.ConfigPath;
}

void LogForSysop(VisitState& visit, const std::string& line, const std::string& told) {
  platform::SystemLog* log = visit.os.system_log;
  // Standard error first: it is the one place a sysop at a shell sees at once.
  if (log != nullptr && !told.empty()) log->Tell(told, visit.caller.LineDescriptor);
  const std::string path = log != nullptr ? log->ErrorLogPath() : "TESSRA.ERR";
  if (path.empty()) return;  // a dry run: nothing is written anywhere
  // The system log is where a sysop under a host whose standard error is the caller's line looks:
  // it gets the line that names the file and says why, the error log the line as it has always been.
  ToSystemLog(visit, told.empty() ? line : told);
  std::string problem;
  try {
    platform::AppendToFile(path, line);
  } catch (const DoorError& e) {
    problem = path + " could not be written: " + std::string(ErrorMessageText(e.number));
  } catch (const std::exception&) {
    problem = path + " could not be written";
  }
  if (problem.empty()) return;
  problem = platform::EscapeControls(problem);
  ToSystemLog(visit, problem);
  if (log != nullptr) log->Tell(problem, visit.caller.LineDescriptor);
  try {
    auto& console = visit.Console();
    console.SetColour(15, 0);
    console.Print(problem);
    console.NewLine();
  } catch (const DoorError&) {
  } catch (const std::exception&) {
  }
}

void LogStartupText(VisitState& visit, const std::string& text) {
  const std::string shown = platform::EscapeControls(text);
  const std::string file = platform::EscapeControls(FailingFile(visit));
  LogForSysop(visit, TextLogLine(shown, visit.WallClock().DateText(), visit.WallClock().TimeText()),
              file.empty() ? shown : file + ": " + shown);
}

std::string ToldError(VisitState& visit, std::int16_t number, std::int16_t line) {
  std::string why = ErrorMessageText(number);
  // The cast to unsigned char is required: tolower is undefined for negative values, which a plain
  // char can hold.
  for (char& c : why) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  why += " (error " + std::to_string(number) + (line != 0 ? " at " + std::to_string(line) : "") + ")";
  const std::string file = platform::EscapeControls(FailingFile(visit));
  return file.empty() ? why : file + ": " + why;
}

void ErrorBanner(VisitState& visit, const std::string& message, std::int16_t message_colour) {
  auto& console = visit.Console();
  console.ClearWindow();
  console.Bell();
  std::int16_t attribute = 0;
  platform::PackAttribute(31, 4, attribute);  // blinking bright white on red
  platform::BannerText(console, "ERROR!", "#", 8, 20, attribute);
  console.Locate(20, 20);
  console.SetColour(message_colour, 0);
  console.Print(message);
}

bool CallerHungUp(const VisitState& visit) { return visit.os.kit != nullptr && visit.Kit().CarrierGone(); }

namespace {

// The local banner with its message and a while for the sysop to read it. Nothing may escape
// from here: the port and files are released only on the way out through main.
void BannerForSysop(VisitState& visit, const std::string& message) {
  auto& console = visit.Console();
  try {
    console.SetWindow(1, console.TextRows());
    ErrorBanner(visit, message, 28);
    console.SetColour(15, 0);
    console.Print("  Aborting.......");
    console.NewLine();
    if (!CallerHungUp(visit)) platform::DelaySecondsOrKey(visit.os, 2);
  } catch (const DoorError&) {
  } catch (const std::exception&) {
  }
}

}  // namespace

void ShowError(VisitState& visit, std::int16_t number, std::int16_t line) {
  BannerForSysop(visit, ErrorMessageText(number));
  LogForSysop(visit, ErrorLogLine(number, line, visit.WallClock().DateText(), visit.WallClock().TimeText()),
              ToldError(visit, number, line));
  throw DoorExit{1};
}

void ShowFailure(VisitState& visit, const std::string& text, int status) {
  const std::string shown = platform::EscapeControls(text);
  // The banner's line starts at column 20 and has "  Aborting......." after it.
  constexpr std::size_t kBannerRoom = 80 - 19 - 17;
  BannerForSysop(visit, shown.size() > kBannerRoom ? shown.substr(0, kBannerRoom - 3) + "..." : shown);
  LogForSysop(visit, TextLogLine(shown, visit.WallClock().DateText(), visit.WallClock().TimeText()), shown);
  throw DoorExit{status};
}

}  // namespace tessera::detail
