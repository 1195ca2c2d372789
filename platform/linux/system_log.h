// The system log: where a Linux sysop looks for what went wrong with a door, and the one record
// that survives a working directory that cannot be written. Beside it, the two other places a
// failure is said: the error log file and standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::platform {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One line, without a line end. Never fails: with no log to reach, the line is lost.
  virtual void Write(std::string_view line) = 0;
  // A line about the host's own way, no failure of the door's: a notice, nowhere else.
  virtual void Notice(std::string_view /*line*/) {}
  // The same failure said to whoever started the door, as one "<program>: <line>" on standard
  // error, unless standard error is the caller's line (see StandardErrorIsCallerLine; `caller` is
  // the descriptor a host handed the caller's connection over on, if any). Never fails.
  virtual void Tell(std::string_view /*line*/, std::optional<int> /*caller*/) {}
  // The error log file ("TESSRA.ERR") the lines go to; empty when none may be written.
  virtual std::string ErrorLogPath() { return "TESSRA.ERR"; }
};

// syslog(3) under the program's identity, with its process id, as an error of a user program;
// standard error under the same name. `beside` is the configuration or drop file the door was
// started with, where the error log goes when the working directory is not the sysop's.
class Syslog final : public SystemLog {
 public:
  Syslog(std::string identity, bool caller_on_standard_io, std::string beside = {});
  ~Syslog() override;
  Syslog(const Syslog&) = delete;
  Syslog& operator=(const Syslog&) = delete;
  void Write(std::string_view line) override;
  void Notice(std::string_view line) override;
  void Tell(std::string_view line, std::optional<int> caller) override;
  std::string ErrorLogPath() override;

 private:
  std::string identity_;  // openlog keeps the pointer, not a copy
  bool caller_on_standard_io_;
  std::string beside_;
  // Said once the sysop's terminal is given back, so a console drawn on it cannot hide them.
  std::vector<std::string> told_;
};

// True when standard error reaches the caller: the same file or terminal as standard input or
// output when the caller is on them (/FD, /TELNET), as `caller`'s descriptor, or a serial port a
// caller can be on; and a socket always (inetd hands the caller over on all three).
bool StandardErrorIsCallerLine(bool caller_on_standard_io, std::optional<int> caller);

// Where the error log file goes and why there.
struct ErrorLogPlace {
  std::string path;    // "TESSRA.ERR" in the working directory, or a path beside `beside`
  std::string reason;  // "" for the working directory; else why not there
};
// The working directory when it is the sysop's: one the door's user owns and can write, and not a
// system folder (/, /usr/bin, the program's own folder...), where a host that sets no working
// directory would have the door scatter its logs. Otherwise the folder of `beside`, when given.
ErrorLogPlace WhereErrorsAreLogged(const std::string& beside);

}  // namespace tessera::platform
