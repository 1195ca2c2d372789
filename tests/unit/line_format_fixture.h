// What the tests of the line-oriented drop files share: a fake platform in a scratch directory,
// files built from lines, and the shapes of a read, a write-back and a refused file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace linetest {

// A format's reader or writer, run on the record and the drop file the test set up.
using DropFileStep = std::function<void(DropRecord&, const std::string&)>;

inline std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// A file of the base lines with line number replaced by text.
inline std::string WithLine(std::vector<std::string> lines, int number, const std::string& text) {
  lines[static_cast<std::size_t>(number - 1)] = text;
  return Join(lines);
}

inline std::vector<std::string> Lines(const std::string& text) { return platform::SplitLines(text).lines; }

inline std::string DataFile(const std::string& relative) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line-level case of a format: lines changed in a base file, what the reader must make of
// them, and what the writer must put back on given lines.
struct LineCase {
  const char* name;
  std::map<int, std::string> lines;
  std::function<void()> check;
  std::map<int, std::string> written;
};

class LineFormatTest : public ::testing::Test {
 protected:

  // Puts the host's file in place under its own name; the door is told the name in capitals.
  void Place(const std::string& name, const std::string& contents) {
    path = dir.Write(name, contents);
    name_ = name;
    os.visit.setup.DropFilePath = path;
  }
  // What start-up does between the reader and the door, with no time spent in the door.
  void StartUpAfterReader() {
    os.visit.caller.LocalMode = os.visit.caller.BaudText == "LOCAL";
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
  }
  std::string Written() const { return dir.Read(name_); }
  std::vector<std::string> WrittenLines() const { return Lines(Written()); }

  // The reader ends with this run-time error (0: reads the file without one) and leaves the file as
  // it was.
  void ExpectReadError(const DropFileStep& reader, const std::string& name, const std::string& contents,
                     std::int16_t number) {
    Place(name, contents);
    std::int16_t got = 0;
    try {
      reader(os.visit.caller, os.visit.setup.DropFilePath);
    } catch (const DoorError& e) {
      got = e.number;
    }
    EXPECT_EQ(got, number);
    EXPECT_EQ(Written(), contents);
  }

  // A missing file is error 53 with the format's code, for the error trap; nothing is made.
  void ExpectMissing(const DropFileStep& reader, const std::string& name, std::int16_t location_code) {
    os.visit.setup.DropFilePath = dir.File(name);
    ExpectDoorError([&] { reader(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, location_code);
    EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
  }

  // Reads a base file with the case's lines changed, checks the fields, writes back and checks
  // the lines the case names.
  void RunCase(const LineCase& c, std::vector<std::string> base, const std::string& name,
               const DropFileStep& reader, const DropFileStep& writer) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    for (const auto& [number, text] : c.lines) {
      if (base.size() < static_cast<std::size_t>(number)) base.resize(static_cast<std::size_t>(number));
      base[static_cast<std::size_t>(number - 1)] = text;
    }
    Place(name, Join(base));
    reader(os.visit.caller, os.visit.setup.DropFilePath);
    if (c.check) c.check();
    StartUpAfterReader();
    writer(os.visit.caller, os.visit.setup.DropFilePath);
    std::vector<std::string> out = WrittenLines();
    for (const auto& [number, text] : c.written) {
      ASSERT_GE(out.size(), static_cast<std::size_t>(number)) << "line " << number;
      EXPECT_EQ(out[static_cast<std::size_t>(number - 1)], text) << "line " << number;
    }
  }

  TestPlatform os;
  TempDir dir;
  InDirectory in_dir{dir};  // the error log is written in the current directory
  std::string path;

 private:
  std::string name_;
};

}  // namespace linetest
