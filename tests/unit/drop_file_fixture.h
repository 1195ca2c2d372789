// A test's own directory, current while it runs (so "TESSRA.ERR" lands there), with the fake
// platform installed, and small helpers for text drop files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

struct DropFileTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  InDirectory in_dir{dir};  // the error log is written in the current directory

  // A sample from tests/data, copied in under its own name; returns the copy's path.
  std::string CopySample(const std::string& folder, const std::string& name) const {
    auto from = std::filesystem::path(TEST_DATA_DIR) / folder / name;
    auto to = dir.path / name;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms(0644));
    return to.string();
  }
  std::string ErrorLog() const { return dir.Read("TESSRA.ERR"); }
  std::vector<std::string> DirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Lines of a file the way a host would see them, cut at CR LF or LF; the last line end is
// needed to count the last line.
inline std::vector<std::string> HostLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string CrLfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline std::string LfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}
