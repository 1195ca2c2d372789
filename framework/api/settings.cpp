#include "tessera/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "platform/terminal/control_text.h"

namespace tessera {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view Trim(std::string_view text) {
  // '\r' counts as blank, so files with DOS line ends parse the same.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// No door's settings come near this; a larger file is something else.
constexpr std::size_t kSettingsLimit = 1024 * 1024;

std::string Why(std::int16_t number) {
  switch (number) {
    case errnum::kFileNotFound: return "not found, error 53";
    case errnum::kPathNotFound: return "its folder is not found, error 76";
    case errnum::kPermissionDenied: return "refused, error 70";
    case errnum::kBadFileName: return "not a settings file of a sane size, error 64";
    default: return "error " + std::to_string(number);
  }
}

}  // namespace

Settings Settings::Load(const std::string& path) {
  std::string text;
  try {
    text = platform::ReadWholeFile(path, kSettingsLimit);
  } catch (const DoorError& e) {
    // What the file holds is never quoted: it may be someone else's, or no text at all.
    throw SettingsError(platform::EscapeControls(path) + ": cannot be read (" + Why(e.number) + ")");
  }
  return Parse(text, path);
}

Settings Settings::Parse(std::string_view text, const std::string& path) {
  Settings settings;
  settings.path_ = path;
  const std::string where = platform::EscapeControls(path);
  // Editors on other systems save a byte-order mark first; it is no part of the first key.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    const std::string written(Trim(line.substr(0, equals == std::string_view::npos ? line.size() : equals)));
    const std::string key = Lower(written);
    const std::string prefix = where + ":" + std::to_string(number) + ": ";
    if (equals == std::string_view::npos)
      throw SettingsError(prefix + platform::EscapeControls(written) + ": no \"=\" (a setting is \"key = value\")");
    if (key.empty()) throw SettingsError(prefix + "a line with no key before \"=\"");
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const auto [found, added] = settings.entries_.emplace(key, Entry{std::string(value), number, written});
    if (!added)
      throw SettingsError(prefix + platform::EscapeControls(written) + ": given again (first on line " +
                          std::to_string(found->second.line) + ")");
  }
  return settings;
}

const Settings::Entry* Settings::Find(std::string_view key) const {
  const auto found = entries_.find(Lower(key));
  return found == entries_.end() ? nullptr : &found->second;
}

void Settings::Fail(const Entry& entry, std::string_view, const std::string& what) const {
  throw SettingsError(platform::EscapeControls(path_) + ":" + std::to_string(entry.line) + ": " +
                      platform::EscapeControls(entry.key) + ": " + what);
}

bool Settings::Has(std::string_view key) const { return Find(key) != nullptr; }

std::string Settings::Text(std::string_view key, std::string_view fallback) const {
  const Entry* entry = Find(key);
  return entry != nullptr ? entry->value : std::string(fallback);
}

long Settings::Number(std::string_view key, long fallback) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return fallback;
  long value = 0;
  const std::string& text = entry->value;
  // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over. A lone "+"
  // is left in place and fails as not a whole number.
  const char* first = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) Fail(*entry, key, "\"" + platform::EscapeControls(text) + "\" is out of range");
  // Parsing stops at the first character that doesn't fit, so "12abc" yields 12 without an error;
  // comparing end with the end of the text is what rejects it.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    Fail(*entry, key, "\"" + platform::EscapeControls(text) + "\" is not a whole number");
  return value;
}

bool Settings::Flag(std::string_view key, bool fallback) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return fallback;
  const std::string value = Lower(entry->value);
  if (value == "yes" || value == "true" || value == "on" || value == "1") return true;
  if (value == "no" || value == "false" || value == "off" || value == "0") return false;
  // Fail throws, so no path runs off the end without a value.
  Fail(*entry, key, "\"" + platform::EscapeControls(entry->value) + "\" is not yes or no");
}

}  // namespace tessera
