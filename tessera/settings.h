// A door's own settings file: "key = value" lines.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessera {

// What is wrong with a settings file: "<file>:<line>: <key>: <what>" (no line for a file that
// cannot be read).
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One "key = value" a line. Blank lines and lines starting with "#" or ";" are comments; keys
// are matched without regard to case; blanks around keys and values go; a value may be quoted
// ("  two spaces  "). A key given twice, or a line without "=", is a SettingsError. A UTF-8
// byte-order mark before the first line (as some editors save) is skipped.
class Settings {
 public:
  // Reads the file; a missing or unreadable file is a SettingsError.
  static Settings Load(const std::string& path);
  // The same from text already read; `path` names it in errors.
  static Settings Parse(std::string_view text, const std::string& path);

  bool Has(std::string_view key) const;
  std::string Text(std::string_view key, std::string_view fallback = {}) const;
  // A whole decimal number; anything else (or one out of range) is a SettingsError naming the
  // line and key.
  long Number(std::string_view key, long fallback) const;
  // yes/no, true/false, on/off, 1/0; anything else is a SettingsError.
  bool Flag(std::string_view key, bool fallback) const;

 private:
  struct Entry {
    std::string value;
    int line = 0;
    std::string key;  // as the file wrote it, for errors
  };
  [[noreturn]] void Fail(const Entry& entry, std::string_view key, const std::string& what) const;
  const Entry* Find(std::string_view key) const;
  std::string path_;
  std::map<std::string, Entry> entries_;  // by key in lower case
};

}  // namespace tessera
