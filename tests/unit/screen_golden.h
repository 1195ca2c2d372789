// Golden-file comparison for screen dumps: UPDATE_GOLDEN=1 rewrites the files on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// The tests reach the framework's internals.
using namespace tessera;

inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(TEST_GOLDEN_DIR) + "/" + name;
  if (const char* update = std::getenv("UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path << " (run with UPDATE_GOLDEN=1 to create it)";
  std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(actual, expected) << "screen differs from " << path;
}
