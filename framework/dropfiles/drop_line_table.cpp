/*
 * Walks a format's rows in either direction, with line number n at index n - 1.
 */
#include "framework/dropfiles/drop_line_table.h"

#include <cstddef>

namespace tessera::detail {

// lines must reach the highest row number that has a read; ReadDropLines pads to its maximum.
void ReadDropTable(std::span<const DropLine> table, const std::vector<std::string>& lines, DropRecord& record) {
  for (const DropLine& row : table)
    if (row.read != nullptr) row.read(record, lines[static_cast<std::size_t>(row.number - 1)]);
}

std::vector<std::string> WriteDropTable(std::span<const DropLine> table, const DropRecord& record,
                                        int line_count) {
  std::vector<std::string> lines(static_cast<std::size_t>(line_count));
  // Rows past line_count are skipped, so one table also serves a shorter file; of two writing rows
  // with the same number, the later wins.
  for (const DropLine& row : table)
    if (row.write != nullptr && row.number <= line_count)
      lines[static_cast<std::size_t>(row.number - 1)] = row.write(record);
  return lines;
}

}  // namespace tessera::detail
