// Every drop-file format the door knows, in one table: how its name is recognised, how it is
// read and written back, its kind number and what kind of host writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

// The kind numbers a reader leaves in DropFileKind and shutdown picks the writer by.
enum DropFileKinds : std::int16_t {
  kNoDropFile = 0,  // a local run
  kPcboardSysKind = 1,
  kUsersSysKind = 2,
  kDoorSysKind = 3,
  kCallinfoBbsKind = 4,
  kSilentKind = 5,  // read by nothing, written back as nothing
  kDorinfoDefKind = 6,
  kSfdoorsDatKind = 7,
  kUserinfoDatKind = 8,
  kGtuserBbsKind = 9,
  kTribbsSysKind = 10,
  kDoor32SysKind = 11,
  kChainTxtKind = 12,
};

struct DropFileFormat {
  // The name the path must end with; a DORINFOx.DEF name only has to appear in its last 12
  // characters (the x is the node). Empty: no file is recognised as this kind.
  const char* name;
  bool name_in_last_12;
  // Each reads the drop file at path into the record and writes the record back to it. The
  // configuration file's lines are passed on: GTUSER.BBS takes its port and node from them.
  void (*read)(DropRecord& record, const std::string& path, const std::vector<std::string>& config);
  DropWriteBack (*write)(DropRecord& record, const std::string& path);  // null: nothing is written back
  std::int16_t kind;
  // PCBoard hosts act on the sysop's NEXT/DOS flag, which their files carry.
  bool pcboard_host;
};

// The format a drop-file path names: the first in the table whose name test matches (the
// order start-up has always tried them in). Null when none does.
const DropFileFormat* FormatOfPath(const std::string& path);
// The format whose own file name the path's last component is (DOOR.SYS, DORINFO1.DEF to
// DORINFOZ.DEF, CHAIN.TXT, ...), the path already capitalised; null for every other name. A host
// that puts the drop file on the command line names it so, and a configuration file is never
// taken for one for a name that merely contains a format's.
const DropFileFormat* FormatOfOwnName(const std::string& path);
// The format of a kind number; null for a kind no format has.
const DropFileFormat* FormatOfKind(std::int16_t kind);
// True when the host that wrote the drop file of this kind carries the sysop's NEXT/DOS flag.
bool PcboardHost(std::int16_t kind);

}  // namespace tessera::detail
