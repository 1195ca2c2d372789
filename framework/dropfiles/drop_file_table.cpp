#include "framework/dropfiles/drop_file_table.h"

#include <cctype>
#include <cstring>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_files.h"

namespace tessera::detail {

namespace {

using Config = std::vector<std::string>;

// A reader that takes nothing from the configuration file.
template <void (*Read)(DropRecord&, const std::string&)>
void Plain(DropRecord& record, const std::string& path, const Config&) {
  Read(record, path);
}

// A DOOR.SYS lies beside every USERINFO.DAT and is read first; USERINFO.DAT then adds its own.
void ReadUserinfoBesideDoorSys(DropRecord& record, const std::string& path, const Config&) {
  ReadDoorSys(record, path.substr(0, path.size() - 12) + "DOOR.SYS");
  ReadUserinfoDat(record, path);
}

// GTUSER.BBS names no port or node: the configuration file's lines 5 and 6 do.
void ReadGtuserWithConfig(DropRecord& record, const std::string& path, const Config& config) {
  if (config.size() >= 5) {
    record.ComPortText = config[4];
    record.ComPort = RoundToInt16(LeadingNumber(record.ComPortText));
    if (config.size() >= 6) record.NodeNumber = RoundToInt16(LeadingNumber(config[5]));
  }
  if (record.ComPort < 1) record.ComPort = 1;
  if (record.NodeNumber < 1) record.NodeNumber = 1;
  ReadGtuserBbs(record, path);
}

// CHAIN.TXT names no node either; the configuration file's line 6 may, as for GTUSER.BBS.
void ReadChainWithConfig(DropRecord& record, const std::string& path, const Config& config) {
  if (config.size() >= 6) record.NodeNumber = RoundToInt16(LeadingNumber(config[5]));
  ReadChainTxt(record, path);
}

// The order is the order of the name tests: the first match wins.
const DropFileFormat kFormats[] = {
    {"PCBOARD.SYS", false, Plain<ReadPcboardSys>, WritePcboardSys, kPcboardSysKind, true},
    {"USERS.SYS", false, Plain<ReadUsersSys>, WriteUsersSys, kUsersSysKind, true},
    // The host keeps the time used by its own clock.
    {"DOOR32.SYS", false, Plain<ReadDoor32Sys>, nullptr, kDoor32SysKind, false},
    {"DOOR.SYS", false, Plain<ReadDoorSys>, WriteDoorSys, kDoorSysKind, false},
    {"CALLINFO.BBS", false, Plain<ReadCallinfoBbs>, WriteCallinfoBbs, kCallinfoBbsKind, false},
    {"DORINFO", true, Plain<ReadDorinfoDef>, WriteDorinfoDef, kDorinfoDefKind, false},
    {"SFDOORS.DAT", false, Plain<ReadSfdoorsDat>, WriteSfdoorsDat, kSfdoorsDatKind, false},
    {"USERINFO.DAT", false, ReadUserinfoBesideDoorSys, WriteUserinfoDat, kUserinfoDatKind, false},
    {"GTUSER.BBS", false, ReadGtuserWithConfig, nullptr, kGtuserBbsKind, false},
    {"TRIBBS.SYS", false, Plain<ReadTribbsSys>, WriteTribbsSys, kTribbsSysKind, false},
    // The host keeps the time used by its own clock.
    {"CHAIN.TXT", false, ReadChainWithConfig, nullptr, kChainTxtKind, false},
    {"", false, nullptr, nullptr, kSilentKind, false},
};

bool NameMatches(const DropFileFormat& format, const std::string& path) {
  const std::size_t length = std::strlen(format.name);
  if (length == 0) return false;
  if (format.name_in_last_12) {
    const std::string last12 = path.size() >= 12 ? path.substr(path.size() - 12) : path;
    return last12.find(format.name) != std::string::npos;
  }
  return path.size() >= length && path.compare(path.size() - length, length, format.name) == 0;
}

}  // namespace

const DropFileFormat* FormatOfPath(const std::string& path) {
  for (const auto& format : kFormats)
    if (NameMatches(format, path)) return &format;
  return nullptr;
}

const DropFileFormat* FormatOfOwnName(const std::string& path) {
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  const DropFileFormat* format = FormatOfPath(name);
  if (format == nullptr) return nullptr;
  if (!format->name_in_last_12) return name == format->name ? format : nullptr;
  // DORINFOx.DEF: the x is the node, one letter or digit.
  const bool node = name.size() == 12 && std::isalnum(static_cast<unsigned char>(name[7])) != 0;
  return node && name.starts_with(format->name) && name.ends_with(".DEF") ? format : nullptr;
}

const DropFileFormat* FormatOfKind(std::int16_t kind) {
  for (const auto& format : kFormats)
    if (format.kind == kind) return &format;
  return nullptr;
}

bool PcboardHost(std::int16_t kind) {
  const DropFileFormat* format = FormatOfKind(kind);
  return format != nullptr && format->pcboard_host;
}

}  // namespace tessera::detail
