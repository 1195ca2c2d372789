// The error trap: the local banner, one line in "TESSRA.ERR" and the system log, and the end of
// the program.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/session_record.h"

namespace tessera::detail {

// The text of an error number ("Undefined error" for numbers not in the table).
const char* ErrorMessageText(std::int16_t number);
// "Tessera: ERROR #  53  in Line 0  ON 07-15-1996 AT 14:03:22" and CR LF.
std::string ErrorLogLine(std::int16_t number, std::int16_t line, const std::string& date, const std::string& time);
// A text without an error number as the log records it:
// "Tessera: Fossil driver not initialized! ON 07-15-1996 AT 14:03:22" and CR LF.
std::string TextLogLine(const std::string& text, const std::string& date, const std::string& time);
// Appends a log line to the error log file ("TESSRA.ERR", see platform::WhereErrorsAreLogged) and
// sends it to the system log (with the node number, once known); `told`, when given, is said on
// standard error as "<program>: <told>" unless that is the caller's line. A log file that cannot be
// written is said in all three places and on the local screen. Never throws.
void LogForSysop(VisitState& visit, const std::string& line, const std::string& told = {});
// A start-up text that has no error number, logged as one line with the date and time, and told
// with the file concerned. Its control characters are shown escaped.
void LogStartupText(VisitState& visit, const std::string& text);
// The file a failure concerns: the drop file once its path is known, else the configuration file.
std::string FailingFile(VisitState& visit);
// The standard-error form of an error: "<file>: file not found (error 53 at 30)".
std::string ToldError(VisitState& visit, std::int16_t number, std::int16_t line);
// The local screen cleared, the bell, "ERROR!" in block letters and the message at row 20, column 20.
void ErrorBanner(VisitState& visit, const std::string& message, std::int16_t message_colour = 15);
// True once the caller's line has dropped. A wait for someone to read a screen only delays the
// exit then: the log has the message, and the host is waiting for its node.
bool CallerHungUp(const VisitState& visit);
// Never returns: ends the program by throwing DoorExit with exit status 1.
[[noreturn]] void ShowError(VisitState& visit, std::int16_t number, std::int16_t line);
// As ShowError for a failure that is a text, not an error number (a door's own): the text on the
// local banner, said on standard error and in the system log, "Tessera: <text> ON ... AT ..." in
// the error log, and the exit with this status. Never returns.
[[noreturn]] void ShowFailure(VisitState& visit, const std::string& text, int status);

}  // namespace tessera::detail
