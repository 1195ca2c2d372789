#include "tessera/records.h"

#include "tessera/data_file.h"

namespace tessera {

std::string JoinRecord(const Record& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '|';
    for (char c : fields[i]) {
      switch (c) {
        case '\\': line += "\\\\"; break;
        case '|': line += "\\|"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\0': line += "\\0"; break;
        default: line += c;
      }
    }
  }
  return line;
}

Record SplitRecord(std::string_view line) {
  Record fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '|') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      switch (line[i + 1]) {
        case '\\': fields.back() += '\\'; break;
        case '|': fields.back() += '|'; break;
        case 'n': fields.back() += '\n'; break;
        case 'r': fields.back() += '\r'; break;
        case '0': fields.back() += '\0'; break;
        default: fields.back() += c; continue;  // not an escape: the "\" stands, the next is read afresh
      }
      ++i;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<Record> ReadRecords(Door& door, std::string_view name) {
  std::vector<Record> records;
  for (const std::string& line : ReadDataLines(door, name)) records.push_back(SplitRecord(line));
  return records;
}

void UpdateRecords(Door& door, std::string_view name, const std::function<void(std::vector<Record>& records)>& change) {
  UpdateDataLines(door, name, [&change](std::vector<std::string>& lines) {
    std::vector<Record> records;
    records.reserve(lines.size());
    for (const std::string& line : lines) records.push_back(SplitRecord(line));
    change(records);
    lines.clear();
    for (const Record& record : records) lines.push_back(JoinRecord(record));
  });
}

}  // namespace tessera
