// The readers and writers of the host's drop files, one pair per format.
#pragma once

#include <string>

#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_lines.h"

namespace tessera::detail {

// DOOR.SYS (kind 3) and USERINFO.DAT (kind 8, read after the DOOR.SYS beside it).
void ReadDoorSys(DropRecord& record, const std::string& path);
DropWriteBack WriteDoorSys(DropRecord& record, const std::string& path);
void ReadUserinfoDat(DropRecord& record, const std::string& path);
DropWriteBack WriteUserinfoDat(DropRecord& record, const std::string& path);
// PCBOARD.SYS with PCBOARD.DAT and the users file (kind 1), USERS.SYS (kind 2).
void ReadPcboardSys(DropRecord& record, const std::string& path);
DropWriteBack WritePcboardSys(DropRecord& record, const std::string& path);
void ReadUsersSys(DropRecord& record, const std::string& path);
DropWriteBack WriteUsersSys(DropRecord& record, const std::string& path);
// CALLINFO.BBS (kind 4) and DORINFOx.DEF (kind 6).
void ReadCallinfoBbs(DropRecord& record, const std::string& path);
DropWriteBack WriteCallinfoBbs(DropRecord& record, const std::string& path);
void ReadDorinfoDef(DropRecord& record, const std::string& path);
DropWriteBack WriteDorinfoDef(DropRecord& record, const std::string& path);
// SFDOORS.DAT (kind 7), GTUSER.BBS (kind 9, never written back) and TRIBBS.SYS (kind 10).
void ReadSfdoorsDat(DropRecord& record, const std::string& path);
DropWriteBack WriteSfdoorsDat(DropRecord& record, const std::string& path);
void ReadGtuserBbs(DropRecord& record, const std::string& path);
void ReadTribbsSys(DropRecord& record, const std::string& path);
DropWriteBack WriteTribbsSys(DropRecord& record, const std::string& path);
// DOOR32.SYS (kind 11, never written back): the caller on a descriptor the host left open.
void ReadDoor32Sys(DropRecord& record, const std::string& path);
// CHAIN.TXT (kind 12, never written back): the node comes from the configuration file's line 6.
void ReadChainTxt(DropRecord& record, const std::string& path);

}  // namespace tessera::detail
