// The readers and writers of the host's drop files, one pair per format.
#pragma once

namespace tessera::detail {

// DOOR.SYS (kind 3) and USERINFO.DAT (kind 8, read after the DOOR.SYS beside it).
void ReadDoorSys();
void WriteDoorSys();
void ReadUserinfoDat();
void WriteUserinfoDat();
// PCBOARD.SYS with PCBOARD.DAT and the users file (kind 1), USERS.SYS (kind 2).
void ReadPcboardSys();
void WritePcboardSys();
void ReadUsersSys();
void WriteUsersSys();
// CALLINFO.BBS (kind 4) and DORINFOx.DEF (kind 6).
void ReadCallinfoBbs();
void WriteCallinfoBbs();
void ReadDorinfoDef();
void WriteDorinfoDef();
// SFDOORS.DAT (kind 7), GTUSER.BBS (kind 9, never written back) and TRIBBS.SYS (kind 10).
void ReadSfdoorsDat();
void WriteSfdoorsDat();
void ReadGtuserBbs();
void ReadTribbsSys();
void WriteTribbsSys();
// DOOR32.SYS (kind 11, never written back): the caller on a descriptor the host left open.
void ReadDoor32Sys();
// CHAIN.TXT (kind 12, never written back): the node comes from the configuration file's line 6.
void ReadChainTxt();

}  // namespace tessera::detail
