/*
 * Checks reading a caller from USERS.SYS and its companion host files, and writing the changes
 * back. The fixture keeps each file's bytes in a string; a test edits the strings, lays them on
 * disk, reads them into the visit, changes fields there and writes back. Expected results start as
 * copies of the original strings with the changed offsets patched in, so a stray byte written
 * elsewhere shows up as a difference. Other tests cover day numbers, starts that must end the run,
 * files too short or absent, and a write-back after the caller has hung up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/pcboard_sys.h"
#include "framework/dropfiles/drop_file_table.h"
#include "framework/core/command_line.h"
#include "framework/lifecycle/start_door.h"
#include "pcboard_files.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

using namespace pcbtest;

namespace {

// Adds USERS.SYS to the host files of the base fixture. The strings are the reference copies:
// change them before Read(), since that is when they reach the disk, and compare the disk against
// them afterwards.
class UsersSysTest : public PcboardHostTest {
 public:
  void WriteFiles() {
    dir.Write("PCBOARD.SYS", sys);
    dir.Write("PCBOARD.DAT", PcboardDat("USERS"));
    dir.Write("USERS", users);
    dir.Write("USERS.SYS", users_sys);
  }
  // Lays the files down anew before reading, so a test that calls this again starts from the
  // strings and not from what an earlier Write() left on disk.
  void Read() {
    WriteFiles();
    ReadDropFile("USERS.SYS", ReadUsersSys);
  }
  void Write() { WriteBack(WriteUsersSys); }
  // Compares the three files a write-back can touch; PCBOARD.DAT is left out of the comparison.
  void ExpectFilesAsWritten() {
    EXPECT_EQ(dir.Read("PCBOARD.SYS"), sys);
    EXPECT_EQ(dir.Read("USERS"), users);
    EXPECT_EQ(dir.Read("USERS.SYS"), users_sys);
  }

  // Version 1520 and 285 bytes give the longer record, the one with room for an alias; tests of
  // the shorter one build their own.
  std::string users_sys = UsersSys(1520, 285);
};

TEST_F(UsersSysTest, ReadsTheCallerFromUsersSysAndTheRestFromTheHostFiles) {
  Read();
  EXPECT_EQ(os.visit.caller.DropFileKind, kUsersSysKind);
  EXPECT_EQ(os.visit.caller.UsersSysVersion, 1520);
  EXPECT_EQ(os.visit.caller.UserName, "Morgan Reyes");
  EXPECT_EQ(os.visit.caller.CallingFrom, "Tacoma, WA");
  EXPECT_EQ(os.visit.caller.Password, "hunter2-demo");
  EXPECT_EQ(os.visit.caller.DataPhone, "253-555-0140");
  EXPECT_EQ(os.visit.caller.HomePhone, "253-555-0187");
  EXPECT_EQ(os.visit.caller.ExpertModeText, "Y");
  EXPECT_EQ(os.visit.caller.DefaultProtocol, "Z");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
  EXPECT_EQ(os.visit.caller.TimesOn, 203);
  EXPECT_EQ(os.visit.caller.PageLength, 24);
  EXPECT_EQ(os.visit.caller.TotalUploads, 9);
  EXPECT_EQ(os.visit.caller.TotalDownloads, 41);
  EXPECT_EQ(os.visit.caller.UserComment, "Ferry commuter");
  EXPECT_EQ(os.visit.caller.ElapsedTodayMinutes, 12);
  EXPECT_EQ(os.visit.caller.MessagesLeft, 77);
  EXPECT_EQ(os.visit.caller.AliasName, "TIDEWATER");
  // PCBOARD.SYS, less the name, password and minutes used that USERS.SYS speaks for.
  EXPECT_EQ(os.visit.caller.BaudText, "28800");
  EXPECT_EQ(os.visit.caller.UserFirstName, "MORGAN");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.MinutesUsed, 0);
  // The users file gives only the dates.
  EXPECT_EQ(os.visit.caller.LastDateCalled, "01-15-95");
  EXPECT_EQ(os.visit.caller.LastNewFilesScan, "241027");
  EXPECT_EQ(os.visit.caller.ExpirationDate, "261231");
}

// The byte at 140 is a number, not a letter: even 'Y' reads as "N", because its value is not 1.
TEST_F(UsersSysTest, ExpertByteOtherThanOneIsNo) {
  users_sys[140] = 'Y';
  Read();
  EXPECT_EQ(os.visit.caller.ExpertModeText, "N");
}

// Version and file length decide together. The short record is 258 bytes; the flag at 258 and 26
// alias bytes from 259 bring it to 285. Version 1450 stays at 258 although its file holds 285
// bytes, and version 1530 stays at 258 because its file holds no more. Within the long record the
// digit '0' as flag hides the alias, while NUL and 1 both let it through.
TEST_F(UsersSysTest, VersionAndLengthChooseTheRecordAndTheAlias) {
  struct Case {
    const char* name;
    int version;
    std::size_t length;  // of the record built
    std::size_t file_length;
    char flag;
    std::string alias_bytes;
    std::string alias;
    std::size_t record;  // the record length taken
  };
  const std::string johnny = std::string("JOHNNY") + std::string(20, '\0');
  const Case cases[] = {
      {"old version", 1450, 285, 285, '1', johnny, "", 258},
      {"alias flag digit zero", 1500, 285, 285, '0', johnny, "", 285},
      {"alias flag NUL", 1500, 285, 285, '\0', johnny, "JOHNNY", 285},
      {"alias all NULs", 1500, 285, 285, '\x01', std::string(26, '\0'), "", 285},
      {"alias version in a 258-byte file", 1530, 258, 258, 0, "", "", 258},
      {"bytes past the record", 1520, 285, 300, '\x01', johnny, "JOHNNY", 285},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    users_sys = UsersSys(c.version, c.length);
    if (c.length == 285) {
      users_sys[258] = c.flag;
      Put(users_sys, 259, c.alias_bytes);
    }
    // Grows the file in the last case alone, from 285 to 300 bytes; the filler makes a changed
    // tail visible. For version 1450 the tail is the file's own 27 bytes from 258 on.
    users_sys.resize(c.file_length, '\x5a');
    Read();
    EXPECT_EQ(os.visit.caller.UsersSysImage.size(), c.record);
    EXPECT_EQ(os.visit.caller.AliasName, c.alias);
    // A new name is given just where one was read. The other cases check that an empty alias goes
    // back as blanks, even over the JOHNNY bytes hidden by flag '0' or over NULs.
    os.visit.caller.AliasName = c.alias.empty() ? "" : "NEWNAME";
    Write();
    std::string after = dir.Read("USERS.SYS");
    ASSERT_EQ(after.size(), c.file_length);
    EXPECT_EQ(after.substr(c.record), users_sys.substr(c.record));  // the tail as it was
    if (c.record == 285) {
      EXPECT_EQ(after[258], c.flag);
      // The field stays 26 bytes wide: 7 letters of NEWNAME and 19 blanks, or 26 blanks when there
      // is no alias.
      EXPECT_EQ(after.substr(259, 26), (c.alias.empty() ? std::string() : "NEWNAME") + std::string(c.alias.empty() ? 26 : 19, ' '));
    }
  }
}

TEST_F(UsersSysTest, WriteBackChangesOnlyItsOffsets) {
  // Bytes past the 285 of the record, which the write-back must carry over untouched.
  users_sys += "LAST-READ POINTERS AND BIT FIELDS";
  Read();
  os.visit.caller.DefaultProtocol = "X";
  os.visit.caller.SecurityLevel = 110;
  os.visit.caller.TotalUploads = 70000;  // low 16 bits
  os.visit.caller.TotalDownloads = -2;
  os.visit.caller.PageLength = 0;
  os.visit.caller.MessagesLeft = 78;
  os.visit.caller.AliasName = "A LONG ALIAS THAT IS CUT AT 26";
  os.visit.caller.SysopTimeAdjust = -5;
  os.visit.caller.MinutesUsed = 40;          // the door's own minutes: the host counts them
  os.visit.caller.UserName = "Somebody";     // not written back
  Write();

  std::string expected = users_sys;
  // This byte and the time at 134 are written on a write-back even when the visit changed nothing;
  // the time is the fake clock's.
  expected[39] = '\x01';
  Put(expected, 134, "14:03 ");
  expected[141] = 'X';
  Put16(expected, 145, 110);
  expected[149] = '\0';
  // 70000 does not fit in 16 bits, so 70000 - 65536 = 4464 is what the field holds.
  Put16(expected, 150, 70000 - 65536);
  Put16(expected, 152, -2);
  // The 12 minutes read less the sysop's 5; the door's own 40 are not in it.
  Put16(expected, 220, 7);
  // The test leaves the expiry alone: this is the day number of the 261231 that came from the
  // users file.
  Put16(expected, 222, 46386);  // 12-31-2026
  Put32(expected, 254, 78);
  Put(expected, 259, "A LONG ALIAS THAT IS CUT A");
  EXPECT_EQ(dir.Read("USERS.SYS"), expected);
}

// The 33 minutes used must not show in the sum. An adjustment of -20 gives 12 - 20 = -8: the field
// is signed and does not stop at zero.
TEST_F(UsersSysTest, ElapsedMinutesGrowOnlyByTheSysopsAdjustment) {
  for (int adjust : {0, -5, 10, -20}) {
    SCOPED_TRACE(adjust);
    os.FreshVisit();
    Read();
    os.visit.caller.SysopTimeAdjust = static_cast<std::int16_t>(adjust);
    os.visit.caller.MinutesUsed = 33;
    Write();
    EXPECT_EQ(Get16(dir.Read("USERS.SYS"), 220), 12 + adjust);
  }
}

// The sum is held to the signed 16-bit range instead of wrapping: 32765 + 5 = 32770 is written as
// 32767, and -32768 - 5 stays at -32768.
TEST_F(UsersSysTest, ElapsedMinutesStopAtTheEndsOfTheField) {
  struct Case { std::int16_t elapsed, adjust, written; } cases[] = {{32765, 5, 32767}, {-32768, -5, -32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    os.FreshVisit();
    Read();
    os.visit.caller.ElapsedTodayMinutes = c.elapsed;
    os.visit.caller.SysopTimeAdjust = c.adjust;
    Write();
    EXPECT_EQ(Get16(dir.Read("USERS.SYS"), 220), c.written);
  }
}

// Minutes used go to offset 54 and minutes remaining to 109. The language keeps its leading
// blanks, so it must not be trimmed on its way through the visit.
TEST_F(UsersSysTest, PcboardSysBesideIsRewrittenWithItsLanguageAsRead) {
  Put(sys, 80, "  EN");
  Read();
  os.visit.caller.MinutesUsed = 19;
  os.visit.caller.MinutesRemaining = 4;
  WriteUsersSys(os.visit.caller, os.visit.setup.DropFilePath);
  std::string expected = sys;
  Put16(expected, 54, 19);
  Put16(expected, 109, 4);
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), expected);
}

// The caller's is the second of three records, so a write at the wrong record offset would spoil a
// neighbour. City and comment go back padded with blanks to 24 and 30 bytes.
TEST_F(UsersSysTest, UsersRecordGetsTheFullWriteBackFromUsersSys) {
  users = UsersFile(3, 2);
  Read();
  Write();
  std::string after = dir.Read("USERS");
  EXPECT_EQ(Record(after, 1), Record(users, 1));
  EXPECT_EQ(Record(after, 3), Record(users, 3));
  std::string expected = CallerRecord();
  Put(expected, 25, "Tacoma, WA              ");
  Put(expected, 98, "Y");
  Put(expected, 123, "Ferry commuter                ");
  EXPECT_EQ(Record(after, 2), expected);
}

TEST_F(UsersSysTest, DayNumbers) {
  // The numbers work out as 365 for each year since 1900, plus a quarter of those years rounded
  // down, plus the days of the months before with February as 28, plus the day, and one more from
  // March on in a leap year. So 95 * 365 + 23 + 15 = 34713, and 96 * 365 + 24 + 59 + 1 + 1 would
  // be one too many for 1996-03-01: its expected 35124 is 35064 + 59 + 1.
  EXPECT_EQ(DateNumber(1995, 1, 15), 34713);
  EXPECT_EQ(DateNumber(1996, 3, 1), 35124);
  EXPECT_EQ(DateNumber(1996, 13, 1), 35064 + 1);  // no month adds nothing
  struct Case {
    const char* yymmdd;
    std::int32_t day;
  };
  // Two-digit years turn at 80: 800101 is in 1980, while 791231 is in 2079. Zeros, blanks and an
  // empty string mean no date and give 0.
  for (const Case& c : {Case{"950115", 34713}, Case{"960301", 35124}, Case{"250630", 45837},
                        Case{"261231", 46386}, Case{"800101", 29221}, Case{"791231", 65744},
                        Case{"000000", 0}, Case{"", 0}, Case{"      ", 0}}) {
    SCOPED_TRACE(c.yymmdd);
    EXPECT_EQ(ExpirationDayNumber(c.yymmdd), c.day);
  }
  EXPECT_GT(ExpirationDayNumber("261231"), DateNumber(2026, 1, 1));
  EXPECT_LT(ExpirationDayNumber("261231"), DateNumber(2027, 1, 1));
}

// Goes through ReadStartFiles, the way a real start does, because the message, the pause and the
// log line are checked along with the exit. The pause passes on the fake clock, so the test does
// not wait for it.
TEST_F(UsersSysTest, ShortPcboardSysEndsTheRunAfterItsMessage) {
  sys.resize(127);
  WriteFiles();
  try {
    ReadStartFiles(os.visit, ReadCommandLine({dir.File("USERS.SYS")}));
    FAIL() << "the run went on";
  } catch (const DoorExit& e) {
    EXPECT_EQ(e.code, 1);  // a start that could not be made
  }
  EXPECT_NE(os.console.Screen().DumpText().find("Error reading PCBOARD.SYS"), std::string::npos);
  EXPECT_GE(os.clock.slept_ms, 3900);
  EXPECT_EQ(dir.Read("TESSRA.ERR"), "Tessera: Error reading PCBOARD.SYS ON 07-15-1996 AT 14:03:22\r\n");
  ExpectFilesAsWritten();
}

// Five blanks at offset 18 take away the connect rate. The run ends by DoorExit too, but with no
// pause and no error on the console.
TEST_F(UsersSysTest, EmptyConnectRateEndsTheRunQuietly) {
  Put(sys, 18, "     ");
  WriteFiles();
  os.visit.setup.DropFilePath = dir.File("USERS.SYS");
  EXPECT_THROW(ReadUsersSys(os.visit.caller, os.visit.setup.DropFilePath), DoorExit);
  EXPECT_EQ(os.clock.slept_ms, 0);
  EXPECT_EQ(os.console.Screen().DumpText().find("Error"), std::string::npos);
}

// These raise DoorError, where the short PCBOARD.SYS above ends in DoorExit. 257 bytes is one less
// than the shortest record; the two cases with a file removed keep USERS.SYS whole at 285, so the
// missing file alone is the cause.
TEST_F(UsersSysTest, BadFilesAreRunTimeErrors) {
  struct Case {
    const char* name;
    const char* remove;
    std::size_t users_sys_length;
    std::int16_t error;
  };
  for (const Case& c : {Case{"USERS.SYS one byte short", nullptr, 257, errnum::kInputPastEnd},
                        Case{"empty USERS.SYS", nullptr, 0, errnum::kInputPastEnd},
                        Case{"no PCBOARD.SYS", "PCBOARD.SYS", 285, errnum::kFileNotFound},
                        Case{"no PCBOARD.DAT", "PCBOARD.DAT", 285, errnum::kFileNotFound}}) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    users_sys = UsersSys(1520, 285);
    users_sys.resize(c.users_sys_length);
    WriteFiles();
    if (c.remove != nullptr) std::filesystem::remove(dir.File(c.remove));
    os.visit.setup.DropFilePath = dir.File("USERS.SYS");
    try {
      ReadUsersSys(os.visit.caller, os.visit.setup.DropFilePath);
      ADD_FAILURE() << "read";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, c.error);
    }
    EXPECT_EQ(dir.Read("USERS"), users);
    EXPECT_EQ(dir.Read("USERS.SYS"), users_sys);
  }
}

// The level has to be refused before the first file is written, or the set would be left half
// updated. The changed minutes would show in a PCBOARD.SYS written too early.
TEST_F(UsersSysTest, LevelPastAByteWritesNoneOfTheThreeFiles) {
  Read();
  os.visit.caller.SecurityLevel = 256;
  os.visit.caller.MinutesUsed = 30;
  try {
    Write();
    FAIL() << "written";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kIllegalFunctionCall);
  }
  ExpectFilesAsWritten();
}

// A host that discards its drop files at hang-up: once the caller is gone, a removed file of the set
// means nothing of it is written (not the users record either) and the log names what was removed.
// While the caller is still on, the set is written as ever, the removed file anew.
TEST_F(UsersSysTest, ASetWithARemovedDropFileAfterTheHangUpIsNotWritten) {
  for (const bool hung_up : {true, false}) {
    SCOPED_TRACE(hung_up ? "hung up" : "still on");
    // Puts back the PCBOARD.SYS that the previous pass removed.
    Read();
    std::int16_t word = 0;
    os.kit.OpenPort(1, word, {}, true);
    os.kit.carrier_lost = hung_up;
    // Both passes share one log, so it is emptied before the counts below.
    os.system_log.lines.clear();
    os.system_log.notices.clear();
    os.visit.caller.MinutesUsed = 30;
    std::filesystem::remove(dir.File("PCBOARD.SYS"));
    Write();
    os.kit.ClosePort();
    EXPECT_EQ(std::filesystem::exists(dir.File("PCBOARD.SYS")), !hung_up);
    if (hung_up) {
      EXPECT_EQ(dir.Read("USERS"), users);
      EXPECT_EQ(dir.Read("USERS.SYS"), users_sys);
      // The host's own way of being done: a notice, no error line anywhere.
      EXPECT_TRUE(os.system_log.lines.empty());
      EXPECT_FALSE(std::filesystem::exists(dir.File("TESSRA.ERR")));
      ASSERT_EQ(os.system_log.notices.size(), 1u);
      EXPECT_NE(os.system_log.notices[0].find(dir.File("PCBOARD.SYS") + " was removed by the host"), std::string::npos)
          << os.system_log.notices[0];
    } else {
      // The minutes used do not go into USERS.SYS; a rewrite shows by what is stamped on each
      // write-back, such as the time.
      EXPECT_NE(dir.Read("USERS.SYS"), users_sys);
      EXPECT_TRUE(os.system_log.lines.empty());
    }
  }
}

// The host samples: read, visit with no change, and compare what goes back.
TEST_F(UsersSysTest, HostSamplesGoBackWithOnlyTheDoorsChanges) {
  struct Sample {
    const char* folder;
    std::size_t record;
    const char* alias;
    const char* baud;
    int elapsed;
    int messages;
  };
  for (const Sample& s : {Sample{"users-sys-1520-alias", 285, "TIDEWATER", "28800", 0, 64},
                          Sample{"users-sys-258-v1530", 258, "", "SSH", 12, 77}}) {
    SCOPED_TRACE(s.folder);
    os.FreshVisit();
    TempDir board;
    // Declared after the directory so that it is destroyed first: the old working directory is
    // back before the temporary one is removed. The bare file name given as the drop file path
    // below depends on it.
    InDirectory here(board);
    const auto sample = std::filesystem::path(TEST_DATA_DIR) / "e2e" / s.folder;
    for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS", "USERS.SYS"})
      std::filesystem::copy_file(sample / name, board.path / name);
    const std::string host_sys = board.Read("PCBOARD.SYS"), host_users = board.Read("USERS"),
                      host_users_sys = board.Read("USERS.SYS");
    os.visit.setup.DropFilePath = "USERS.SYS";
    ReadUsersSys(os.visit.caller, os.visit.setup.DropFilePath);
    EXPECT_EQ(os.visit.caller.UsersSysImage.size(), s.record);
    EXPECT_EQ(os.visit.caller.AliasName, s.alias);
    EXPECT_EQ(os.visit.caller.BaudText, s.baud);
    EXPECT_EQ(os.visit.caller.UserRecordNumber, 3);
    EXPECT_EQ(os.visit.caller.ExpirationDate, "250630");
    EXPECT_EQ(os.visit.caller.ElapsedTodayMinutes, s.elapsed);
    EXPECT_EQ(os.visit.caller.MessagesLeft, s.messages);
    // Sets both minute counts to what the host wrote, so that a visit with no change gives back
    // PCBOARD.SYS byte for byte.
    os.visit.caller.MinutesRemaining = os.visit.caller.MinutesLeft;
    os.visit.caller.MinutesUsed = static_cast<std::int16_t>(Get16(host_sys, 54));
    WriteUsersSys(os.visit.caller, os.visit.setup.DropFilePath);

    std::string expected = host_users_sys;
    expected[39] = '\x01';
    Put(expected, 134, "14:03 ");
    // The alias is written back padded with blanks, 9 letters and 17 blanks; the short record has
    // no such field.
    if (s.record == 285) Put(expected, 259, std::string("TIDEWATER") + std::string(17, ' '));
    EXPECT_EQ(board.Read("USERS.SYS"), expected);  // the expiry's day number among the unchanged
    EXPECT_EQ(board.Read("PCBOARD.SYS"), host_sys);
    const std::string after = board.Read("USERS");
    // The first 800 bytes are the two records ahead of the caller's, which is number 3.
    EXPECT_EQ(after.substr(0, 800), host_users.substr(0, 800));
    EXPECT_EQ(after.size(), host_users.size());
  }
}

}  // namespace
