// The system log: where a Linux sysop looks for what went wrong with a door, and the one record
// that survives a working directory that cannot be written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One line, without a line end. Never fails: with no log to reach, the line is lost.
  virtual void Write(std::string_view line) = 0;
};

// syslog(3) under the program's identity, with its process id, as an error of a user program.
class Syslog final : public SystemLog {
 public:
  explicit Syslog(std::string identity);
  ~Syslog() override;
  Syslog(const Syslog&) = delete;
  Syslog& operator=(const Syslog&) = delete;
  void Write(std::string_view line) override;

 private:
  std::string identity_;  // openlog keeps the pointer, not a copy
};

}  // namespace platform
