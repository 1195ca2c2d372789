#include "framework/dropfiles/drop_file_table.h"

#include <gtest/gtest.h>

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct PathKind {
  const char* path;
  std::int16_t kind;
};

// Each path is found by `find`, as the format of its kind.
template <std::size_t N>
void ExpectKinds(const DropFileFormat* (*find)(const std::string&), const PathKind (&cases)[N]) {
  for (const auto& c : cases) {
    const DropFileFormat* format = find(c.path);
    ASSERT_NE(format, nullptr) << c.path;
    EXPECT_EQ(format->kind, c.kind) << c.path;
  }
}

}  // namespace

// Each name picks its own format: at the very end of the path, DORINFO anywhere in its last 12
// characters (the node number and the extension follow it).
TEST(DropFileTable, PathPicksItsFormat) {
  const PathKind cases[] = {
      {"/bbs/node1/PCBOARD.SYS", kPcboardSysKind}, {"/bbs/USERS.SYS", kUsersSysKind},
      {"/bbs/DOOR32.SYS", kDoor32SysKind},         {"/bbs/DOOR.SYS", kDoorSysKind},
      {"/bbs/CALLINFO.BBS", kCallinfoBbsKind},     {"/bbs/DORINFO1.DEF", kDorinfoDefKind},
      {"DORINFO.DEF", kDorinfoDefKind},            {"/bbs/SFDOORS.DAT", kSfdoorsDatKind},
      {"/bbs/USERINFO.DAT", kUserinfoDatKind},     {"/bbs/GTUSER.BBS", kGtuserBbsKind},
      {"/bbs/TRIBBS.SYS", kTribbsSysKind},         {"/opt/wwiv/e/1/temp/CHAIN.TXT", kChainTxtKind},
  };
  ExpectKinds(FormatOfPath, cases);
  // DORINFO counts only in the last 12 characters; other names only at the very end.
  for (const char* path : {"/DORINFO/x/NOTES.TXT", "/bbs/CHAIN.TXT.OLD", "/bbs/DOOR.SYS.BAK", "/bbs/door.sys", "", "/bbs/.SYS"})
    EXPECT_EQ(FormatOfPath(path), nullptr) << path;
}

TEST(DropFileTable, KindsThatWriteNothingAndPcboardHosts) {
  for (std::int16_t kind : {kSilentKind, kGtuserBbsKind, kDoor32SysKind, kChainTxtKind}) {
    ASSERT_NE(FormatOfKind(kind), nullptr) << kind;
    EXPECT_EQ(FormatOfKind(kind)->write, nullptr) << kind;
  }
  EXPECT_EQ(FormatOfKind(kNoDropFile), nullptr);
  EXPECT_EQ(FormatOfKind(13), nullptr);
  for (std::int16_t kind = 0; kind <= 13; ++kind)
    EXPECT_EQ(PcboardHost(kind), kind == kPcboardSysKind || kind == kUsersSysKind) << kind;
}

// A file named on the command line is a drop file only by a format's own name; a configuration
// file whose name holds one ("node1-dorinfo.cfg", "node1-chain.txt") is a configuration.
TEST(DropFileTable, OnlyAFormatsOwnNameIsADropFile) {
  const PathKind own[] = {
      {"/BBS/NODE1/DOOR.SYS", kDoorSysKind}, {"DORINFO1.DEF", kDorinfoDefKind},
      {"/DROP/DORINFOA.DEF", kDorinfoDefKind}, {"/OPT/WWIV/E/1/TEMP/CHAIN.TXT", kChainTxtKind},
      {"C:\\BBS\\DOOR32.SYS", kDoor32SysKind}, {"/BBS/USERINFO.DAT", kUserinfoDatKind},
      {"PCBOARD.SYS", kPcboardSysKind},
  };
  ExpectKinds(FormatOfOwnName, own);
  for (const char* path : {"NODE1-DORINFO.CFG", "DORINFO.CFG", "/BBS/NODE1-CHAIN.TXT", "MYDOOR.SYS", "DORINFO.DEF",
                           "DORINFO12.DEF", "DORINFO-.DEF", "/DOOR.SYS/NODE1.CFG", "NODE1.CFG", ""})
    EXPECT_EQ(FormatOfOwnName(path), nullptr) << path;
}
