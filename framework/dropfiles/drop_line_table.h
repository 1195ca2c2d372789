// A text drop file described once: each line the door reads or writes back is one row, naming
// its line number, the record field it fills and is written from, and how the line's text
// converts. The format's reader and its writer both walk the same table, so a line cannot be
// read from one place and written back to another. What the door only derives from a line (the
// port number from the port text, say) is set by the reader after the table, in code.
#pragma once

#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

struct DropLine {
  int number;  // from 1
  // Null: the line is not read into the record (it is written from what the door computed).
  void (*read)(DropRecord& record, const std::string& line);
  // Null: the line is not written back by this row (it is written empty, or by another row).
  std::string (*write)(const DropRecord& record);
};

// Applies each row's read to its line, in table order (lines index 0 is line 1).
void ReadDropTable(std::span<const DropLine> table, const std::vector<std::string>& lines, DropRecord& record);
// line_count lines, each row's line from its write; the lines no row writes are empty.
std::vector<std::string> WriteDropTable(std::span<const DropLine> table, const DropRecord& record,
                                        int line_count);

// The conversions the formats share. Each is a row for line `number`.
namespace drop_line {

inline std::string AsRead(const std::string& text) { return text; }

// A text line: read through In, written through Out (both as they stand by default).
template <auto Field, auto In = AsRead, auto Out = AsRead>
constexpr DropLine Text(int number) {
  return {number, [](DropRecord& r, const std::string& line) { r.*Field = In(line); },
          [](const DropRecord& r) { return Out(r.*Field); }};
}

// A decimal number, read into Field at its width and written from Written (Field itself unless
// the door keeps the value it hands back in a field of its own).
template <auto Field, auto Written = Field, auto Out = NumberText>
constexpr DropLine Number(int number) {
  return {number,
          [](DropRecord& r, const std::string& line) {
            using Value = std::remove_reference_t<decltype(r.*Field)>;
            if constexpr (sizeof(Value) == sizeof(std::int16_t))
              r.*Field = TextToInt16(line);
            else
              r.*Field = TextToInt32(line);
          },
          [](const DropRecord& r) { return Out(r.*Written); }};
}

// A yes/no line, "Y" or "N".
template <auto Field>
constexpr DropLine YesNoFlag(int number) {
  return {number, [](DropRecord& r, const std::string& line) { r.*Field = IsYes(line); },
          [](const DropRecord& r) { return std::string(YesNo(r.*Field)); }};
}

// A line the door has no use for, written back as the host wrote it.
template <int Number>
constexpr DropLine Kept() {
  return {Number, [](DropRecord& r, const std::string& line) { r.KeptText[Number] = line; },
          [](const DropRecord& r) {
            auto it = r.KeptText.find(Number);
            return it == r.KeptText.end() ? std::string() : it->second;
          }};
}

// A number the door has no use for, written back as a number of the given width.
template <int Number, bool Wide = false>
constexpr DropLine KeptNumber() {
  return {Number,
          [](DropRecord& r, const std::string& line) {
            r.KeptNumber[Number] = Wide ? TextToInt32(line) : std::int32_t{TextToInt16(line)};
          },
          [](const DropRecord& r) {
            auto it = r.KeptNumber.find(Number);
            return NumberText(it == r.KeptNumber.end() ? 0 : it->second);
          }};
}

// A line only written back, from what the door computed.
template <auto Field>
constexpr DropLine WrittenText(int number) {
  return {number, nullptr, [](const DropRecord& r) { return std::string(r.*Field); }};
}

}  // namespace drop_line

}  // namespace tessera::detail
