// A system log for tests: keeps every line written to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/system_log.h"

namespace tessera::platform {

class FakeSystemLog final : public SystemLog {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  void Notice(std::string_view line) override { notices.emplace_back(line); }
  std::vector<std::string> lines;
  std::vector<std::string> notices;
};

}  // namespace tessera::platform
