// The error trap: the local banner, one line in "TESSRA.ERR", and the end of the program.
#pragma once

#include <cstdint>
#include <string>

// The text of an error number ("Undefined error" for numbers not in the table).
const char* ErrorMessageText(std::int16_t number);
// "Tessera: ERROR #  53  in Line 0  ON 07-15-1996 AT 14:03:22" and CR LF.
std::string ErrorLogLine(std::int16_t number, std::int16_t line, const std::string& date, const std::string& time);
// The local screen cleared, the bell, "ERROR!" in block letters and the message at row 20, column 20.
void ErrorBanner(const std::string& message, std::int16_t message_colour = 15);
// Never returns: ends the program by throwing DoorExit.
[[noreturn]] void ShowError(std::int16_t number, std::int16_t line);
