#include "platform/system_log.h"

#include <syslog.h>

#include <utility>

namespace platform {

Syslog::Syslog(std::string identity) : identity_(std::move(identity)) {
  // No LOG_CONS: a door must never write on the machine's console.
  ::openlog(identity_.c_str(), LOG_PID, LOG_USER);
}

Syslog::~Syslog() { ::closelog(); }

void Syslog::Write(std::string_view line) {
  // A line is text of ours and of a host's files; never a format string.
  ::syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace platform
