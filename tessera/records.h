// Records: data lines of fields, each field any text ("|" and line breaks included).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/door.h"

namespace tessera {

// One data line's fields.
using Record = std::vector<std::string>;

// The fields joined by "|", each written so that it comes back as it was: "\" is written "\\",
// "|" "\|", a line feed "\n", a carriage return "\r" and NUL "\0". A line of plain fields
// ("Pat Doe|2") is written as it stands, so files of "|"-separated lines read as records.
std::string JoinRecord(const Record& fields);
// The fields of a line JoinRecord wrote; "" gives one empty field. A "\" before any other
// character, or at the end, stands for itself.
Record SplitRecord(std::string_view line);

// The door's data file `name` (DataFilePath) as records, one a line.
std::vector<Record> ReadRecords(Door& door, std::string_view name);
// UpdateDataLines with records: read, changed by `change` and written back whole, under the
// file's lock.
void UpdateRecords(Door& door, std::string_view name, const std::function<void(std::vector<Record>& records)>& change);

}  // namespace tessera
