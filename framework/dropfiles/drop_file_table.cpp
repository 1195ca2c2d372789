#include "framework/dropfiles/drop_file_table.h"

#include <cstring>

#include "framework/core/number_text.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_files.h"

namespace tessera::detail {

namespace {

using Config = std::vector<std::string>;

// A DOOR.SYS lies beside every USERINFO.DAT and is read first; USERINFO.DAT then adds its own.
void ReadUserinfoBesideDoorSys(const Config&) {
  std::string kept = Session.DropFilePath;
  Session.DropFilePath = kept.substr(0, kept.size() - 12) + "DOOR.SYS";
  ReadDoorSys();
  Session.DropFilePath = kept;
  ReadUserinfoDat();
}

// GTUSER.BBS names no port or node: the configuration file's lines 5 and 6 do.
void ReadGtuserWithConfig(const Config& config) {
  if (config.size() >= 5) {
    Session.ComPortText = config[4];
    Session.ComPort = RoundToInt16(LeadingNumber(Session.ComPortText));
    if (config.size() >= 6) Session.NodeNumber = RoundToInt16(LeadingNumber(config[5]));
  }
  if (Session.ComPort < 1) Session.ComPort = 1;
  if (Session.NodeNumber < 1) Session.NodeNumber = 1;
  ReadGtuserBbs();
}

// CHAIN.TXT names no node either; the configuration file's line 6 may, as for GTUSER.BBS.
void ReadChainWithConfig(const Config& config) {
  if (config.size() >= 6) Session.NodeNumber = RoundToInt16(LeadingNumber(config[5]));
  ReadChainTxt();
}

// The order is the order of the name tests: the first match wins.
const DropFileFormat kFormats[] = {
    {"PCBOARD.SYS", false, [](const Config&) { ReadPcboardSys(); }, WritePcboardSys, kPcboardSysKind, true},
    {"USERS.SYS", false, [](const Config&) { ReadUsersSys(); }, WriteUsersSys, kUsersSysKind, true},
    // The host keeps the time used by its own clock.
    {"DOOR32.SYS", false, [](const Config&) { ReadDoor32Sys(); }, nullptr, kDoor32SysKind, false},
    {"DOOR.SYS", false, [](const Config&) { ReadDoorSys(); }, WriteDoorSys, kDoorSysKind, false},
    {"CALLINFO.BBS", false, [](const Config&) { ReadCallinfoBbs(); }, WriteCallinfoBbs, kCallinfoBbsKind, false},
    {"DORINFO", true, [](const Config&) { ReadDorinfoDef(); }, WriteDorinfoDef, kDorinfoDefKind, false},
    {"SFDOORS.DAT", false, [](const Config&) { ReadSfdoorsDat(); }, WriteSfdoorsDat, kSfdoorsDatKind, false},
    {"USERINFO.DAT", false, ReadUserinfoBesideDoorSys, WriteUserinfoDat, kUserinfoDatKind, false},
    {"GTUSER.BBS", false, ReadGtuserWithConfig, nullptr, kGtuserBbsKind, false},
    {"TRIBBS.SYS", false, [](const Config&) { ReadTribbsSys(); }, WriteTribbsSys, kTribbsSysKind, false},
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
