/*
 * Runs the PCBoard drop-file reader and writer on real files in a temporary directory, then
 * compares the session fields and the bytes left on disk. A test edits the in-memory images sys,
 * dat and users; Read puts all three on disk and parses them, and Write stores the session back.
 * PCBOARD.SYS gives the caller's record number and PCBOARD.DAT the path of the users file that
 * holds that record, so one wrong image can make the whole read fail. Loops over cases call
 * FreshVisit first, so no case passes on values left by the one before.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/pcboard_sys.h"
#include "framework/dropfiles/drop_file_table.h"
#include "pcboard_files.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

using namespace pcbtest;

namespace {

// Gives 0 when stat fails. An equal number before and after a write shows that the file was
// changed in place and not replaced by a new one.
ino_t InodeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Adds PCBOARD.DAT to the shared host files. The images have to be public because the case lambdas
// in BadHostFilesAreRunTimeErrors change them through a PcboardSysTest reference, which would not
// compile with protected members.
class PcboardSysTest : public PcboardHostTest {
 public:
  void WriteFiles() {
    dir.Write("PCBOARD.SYS", sys);
    dir.Write("PCBOARD.DAT", dat);
    dir.Write("USERS", users);
  }
  // Overwrites the files on disk with the images, so edit an image before calling this. Tests that
  // need a file to be absent call ReadPcboardSys themselves.
  void Read() {
    WriteFiles();
    ReadDropFile("PCBOARD.SYS", ReadPcboardSys);
  }
  // WriteBack first copies MinutesLeft over MinutesRemaining, so a value a test puts in
  // MinutesRemaining does not survive this call.
  void Write() { WriteBack(WritePcboardSys); }
  // Turns a thrown DoorError into its number, so that a test can carry on and clean up. A read
  // that throws nothing gives 0.
  std::int16_t ReadError() {
    try {
      Read();
    } catch (const DoorError& e) {
      return e.number;
    }
    return 0;
  }

  std::string dat = PcboardDat("USERS");
};

TEST_F(PcboardSysTest, ReadsTheRecordsIntoTheSession) {
  Read();
  EXPECT_EQ(os.visit.caller.DropFileKind, kPcboardSysKind);
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  EXPECT_FALSE(os.visit.caller.PrinterOn);
  EXPECT_FALSE(os.visit.caller.PageBell);
  EXPECT_TRUE(os.visit.caller.CallerAlarm);
  EXPECT_EQ(os.visit.caller.SysopNextFlag, "");
  EXPECT_TRUE(os.visit.caller.ErrorCorrecting);
  EXPECT_EQ(os.visit.caller.GraphicsModeText, "Y");
  EXPECT_TRUE(os.visit.caller.GraphicsCapable);
  EXPECT_EQ(os.visit.caller.DteRateText, "57600");
  EXPECT_EQ(os.visit.caller.BaudText, "28800");
  // The number at offset 23 counts from 1 and selects the middle one of the three records in
  // users; the fields from CallingFrom on come from there.
  EXPECT_EQ(os.visit.caller.UserRecordNumber, 2);
  EXPECT_EQ(os.visit.caller.UserFirstName, "MORGAN");
  EXPECT_EQ(os.visit.caller.Password, "HUNTER2-DEMO");
  // The same moment as the text "08:52": 8 * 60 + 52 = 532.
  EXPECT_EQ(os.visit.caller.CallTimeMinutes, 532);
  EXPECT_EQ(os.visit.caller.MinutesUsed, 7);
  EXPECT_EQ(os.visit.caller.CallTime, "08:52");
  // The record holds 40 kilobytes and the session holds bytes: 40 * 1024 = 40960.
  EXPECT_EQ(os.visit.caller.DownloadLimitBytes, 40960);
  // The conference is a raw byte with value 2, kept as a one-character string and not turned into
  // digits.
  EXPECT_EQ(os.visit.caller.ConferenceExitedFrom, "\x02");
  EXPECT_EQ(os.visit.caller.UserName, "MORGAN REYES");
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.ComPort, 1);

  EXPECT_EQ(os.visit.caller.UsersFilePath, "USERS");
  EXPECT_EQ(os.visit.caller.CallingFrom, "TACOMA, WA");
  EXPECT_EQ(os.visit.caller.DataPhone, "253-555-0140");
  EXPECT_EQ(os.visit.caller.HomePhone, "253-555-0187");
  // Stored as 950115 and turned round to month, day, year. LastNewFilesScan and ExpirationDate
  // keep the order of the file.
  EXPECT_EQ(os.visit.caller.LastDateCalled, "01-15-95");
  EXPECT_EQ(os.visit.caller.ExpertModeText, "N");
  EXPECT_EQ(os.visit.caller.DefaultProtocol, "Z");
  EXPECT_EQ(os.visit.caller.LastNewFilesScan, "241027");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
  EXPECT_EQ(os.visit.caller.TimesOn, 203);
  EXPECT_EQ(os.visit.caller.PageLength, 24);
  EXPECT_EQ(os.visit.caller.TotalUploads, 9);
  EXPECT_EQ(os.visit.caller.TotalDownloads, 41);
  // The comment keeps its padding to 30 characters, while the city and the phones lose theirs.
  EXPECT_EQ(os.visit.caller.UserComment, "Ferry commuter                ");
  EXPECT_EQ(os.visit.caller.ExpirationDate, "261231");
}

// One field of PCBOARD.SYS: the bytes the host wrote, what the door reads, what goes back.
struct PcbSysCase {
  const char* name;
  std::size_t offset;
  // A std::string, so that a case can carry NUL bytes by giving an explicit length.
  std::string bytes;
  // Runs between Read and Write, while the session still holds what was read.
  std::function<void()> check;
  // Only as many bytes as this holds are compared, starting at the same offset.
  std::string written;
};

TEST_F(PcboardSysTest, PcboardSysFieldsReadAndWriteBack) {
  // Some fields come back in a standard form: "0 " as " 0", any graphics letter but Y as N, a NUL
  // sysop-next as a blank and "  EN" as "EN  ". Others keep their bytes, such as NUL-padded names,
  // a language of four NULs and a lower-case "local" that the session holds in capitals. A limit
  // of -1 reads as -1024 and divides back to -1.
  const PcbSysCase cases[] = {
      {"flag on", 0, "-1", [&] { EXPECT_TRUE(os.visit.caller.LocalDisplay); }, "-1"},
      {"flag off", 2, " 0", [&] { EXPECT_FALSE(os.visit.caller.PrinterOn); }, " 0"},
      {"flag written the other way round is off", 4, "0 ", [&] { EXPECT_FALSE(os.visit.caller.PageBell); }, " 0"},
      {"sysop-next blank", 8, " ", [&] { EXPECT_EQ(os.visit.caller.SysopNextFlag, ""); }, " "},
      {"sysop-next set", 8, "X", [&] { EXPECT_EQ(os.visit.caller.SysopNextFlag, "X"); }, "X"},
      {"sysop-next NUL", 8, std::string(1, '\0'), [&] { EXPECT_EQ(os.visit.caller.SysopNextFlag, ""); }, " "},
      {"graphics letter other than Y", 11, "7",
       [&] {
         EXPECT_EQ(os.visit.caller.GraphicsModeText, "N");
         EXPECT_FALSE(os.visit.caller.GraphicsCapable);
       },
       "N"},
      {"graphics lower-case y is not Y", 11, "y", [&] { EXPECT_FALSE(os.visit.caller.GraphicsCapable); }, "N"},
      {"language moved left", 80, "  EN", [] {}, "EN  "},
      {"language already left", 80, "EN  ", [&] {}, "EN  "},
      {"language of NULs left alone", 80, std::string(4, '\0'), [&] {}, std::string(4, '\0')},
      {"download limit in kilobytes", 63, std::string("\x28\x00", 2),
       [&] { EXPECT_EQ(os.visit.caller.DownloadLimitBytes, 40960); }, std::string("\x28\x00", 2)},
      {"download limit minus one", 63, "\xff\xff", [&] { EXPECT_EQ(os.visit.caller.DownloadLimitBytes, -1024); },
       "\xff\xff"},
      {"local caller", 18, "LOCAL",
       [&] {
         EXPECT_EQ(os.visit.caller.BaudText, "LOCAL");
         // The port comes from the digit at offset 125 and is not cleared for a local caller.
         EXPECT_EQ(os.visit.caller.ComPort, 1);
       },
       "LOCAL"},
      {"connect rate upper-cased, kept as written", 18, "local", [&] { EXPECT_EQ(os.visit.caller.BaudText, "LOCAL"); },
       "local"},
      {"port digit zero", 125, "0", [&] { EXPECT_EQ(os.visit.caller.ComPort, 0); }, "0"},
      {"node as a binary byte", 111, "\xc8", [&] { EXPECT_EQ(os.visit.caller.NodeNumber, 200); }, "\xc8"},
      {"NUL-padded name", 84, std::string("MORGAN REYES\0\0\0\0\0\0\0\0\0\0\0\0\0", 25),
       [&] { EXPECT_EQ(os.visit.caller.UserName, "MORGAN REYES"); },
       std::string("MORGAN REYES\0\0\0\0\0\0\0\0\0\0\0\0\0", 25)},
      {"NUL-padded first name and password", 25, std::string("MORGAN\0\0\0\0\0\0\0\0\0HUNTER2\0\0\0\0\0", 27),
       [&] {
         EXPECT_EQ(os.visit.caller.UserFirstName, "MORGAN");
         EXPECT_EQ(os.visit.caller.Password, "HUNTER2");
       },
       std::string("MORGAN\0\0\0\0\0\0\0\0\0HUNTER2\0\0\0\0\0", 27)},
      {"time of call taken whole, NULs as blanks", 56, std::string("8:52\0", 5),
       [&] { EXPECT_EQ(os.visit.caller.CallTime, "8:52 "); }, std::string("8:52\0", 5)},
      {"minutes left from the minutes remaining", 109, std::string("\x2d\x00", 2),
       [&] { EXPECT_EQ(os.visit.caller.MinutesLeft, 45); }, std::string("\x2d\x00", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    sys = PcbSys();
    users = UsersFile(3, 2);
    // The field is changed after the image is rebuilt and before Read saves it, so each case
    // differs from the standard record in this field alone.
    Put(sys, c.offset, c.bytes);
    Read();
    c.check();
    Write();
    EXPECT_EQ(dir.Read("PCBOARD.SYS").substr(c.offset, c.written.size()), c.written);
  }
}

TEST_F(PcboardSysTest, WriteBackChangesOnlyItsOffsetsAndKeepsTheTail) {
  // The length is given because the text contains NULs. These 16 bytes follow the 128-byte record
  // and make a file of 144.
  const std::string tail("\x01\x01\x00\xb5\x01YN\x00   \x01\x00\x00\x02\x00", 16);
  sys = PcbSys() + tail;
  Put(sys, 80, " DE ");
  Read();
  os.visit.caller.LocalDisplay = false;
  os.visit.caller.PrinterOn = true;
  os.visit.caller.SysopNextFlag = "X";
  os.visit.caller.GraphicsModeText = "N";
  os.visit.caller.MinutesUsed = 19;
  os.visit.caller.DownloadLimitBytes = 2047;  // not a whole kilobyte: truncated
  os.visit.caller.UserName = "SOMEONE ELSE";  // not written back
  os.visit.caller.MinutesRemaining = 4;
  // Called directly, since Write would replace the 4 minutes set above with the 23 that were read.
  WritePcboardSys(os.visit.caller, os.visit.setup.DropFilePath);

  // Starts from the host's own bytes, so a change at an offset not listed below fails the
  // comparison, as does a lost tail.
  std::string expected = sys;
  Put(expected, 0, " 0-1");
  Put(expected, 8, "X");
  Put(expected, 11, "N");
  Put16(expected, 54, 19);
  // 2047 / 1024 is 1 in whole kilobytes.
  Put16(expected, 63, 1);
  Put(expected, 80, "DE  ");
  Put16(expected, 109, 4);
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), expected);
}

TEST_F(PcboardSysTest, UnchangedVisitLeavesBothFilesAsTheHostWroteThem) {
  // Nothing is changed between reading and writing, so each conversion, such as the turned date or
  // the kilobytes, has to undo itself exactly.
  Read();
  Write();
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), sys);
  EXPECT_EQ(dir.Read("USERS"), users);
}

// One field of the caller's users-file record.
struct UsersCase {
  const char* name;
  // Counted from the start of the caller's record, not of the file.
  std::size_t offset;
  std::string bytes;
  std::function<void()> check;
  std::string written;
};

TEST_F(PcboardSysTest, UsersFileFieldsReadAndWriteBack) {
  // Text padded with NULs goes back padded with blanks here, unlike the names in PCBOARD.SYS. The
  // level is an unsigned byte, so 0xC8 is 200, while the uploads are a signed word, so FF FF is
  // -1.
  const UsersCase cases[] = {
      {"last call YYMMDD", 87, "950115", [&] { EXPECT_EQ(os.visit.caller.LastDateCalled, "01-15-95"); }, "950115"},
      {"no last call", 87, "      ", [&] { EXPECT_EQ(os.visit.caller.LastDateCalled, ""); }, "      "},
      {"NUL-padded city", 25, std::string("TACOMA, WA\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24),
       [&] { EXPECT_EQ(os.visit.caller.CallingFrom, "TACOMA, WA"); }, "TACOMA, WA              "},
      {"NUL-padded phone", 61, std::string("253-555-0140\0", 13), [&] { EXPECT_EQ(os.visit.caller.DataPhone, "253-555-0140"); },
       "253-555-0140 "},
      {"level as a byte", 107, "\xc8", [&] { EXPECT_EQ(os.visit.caller.SecurityLevel, 200); }, "\xc8"},
      {"uploads sign-extended", 111, "\xff\xff", [&] { EXPECT_EQ(os.visit.caller.TotalUploads, -1); }, "\xff\xff"},
      {"comment NULs become blanks", 123, std::string("Hi\0\0", 4),
       [&] { EXPECT_EQ(os.visit.caller.UserComment.substr(0, 4), "Hi  "); }, "Hi  "},
      {"expiry taken whole", 185, "000000", [&] { EXPECT_EQ(os.visit.caller.ExpirationDate, "000000"); }, "000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    sys = PcbSys();
    users = UsersFile(3, 2);
    // The caller is record 2, which starts at (2 - 1) * 400.
    Put(users, 400 + c.offset, c.bytes);
    Read();
    c.check();
    Write();
    EXPECT_EQ(Record(dir.Read("USERS"), 2).substr(c.offset, c.written.size()), c.written);
  }
}

TEST_F(PcboardSysTest, OnlyTheCallersRecordChangesInTheUsersFile) {
  // Four whole records take 1600 bytes, and the unfinished text after them belongs to no record.
  // It has to survive, so the writer may not cut the file to a multiple of 400.
  users = UsersFile(4, 3) + "partial record another node is appending";
  Put16(sys, 23, 3);
  Read();
  // Taken after Read, because Read writes the files itself.
  const ino_t inode = InodeOf(dir.File("USERS"));
  os.visit.caller.CallingFrom = "A CITY NAME LONGER THAN TWENTY-FOUR";
  os.visit.caller.SecurityLevel = 110;
  // 40000 is 0x9C40, which fits the 16-bit field but would read back as the signed value -25536.
  os.visit.caller.TotalUploads = 40000;  // low 16 bits, no overflow
  os.visit.caller.LastDateCalled = "07-15-96";
  Write();

  std::string after = dir.Read("USERS");
  EXPECT_EQ(InodeOf(dir.File("USERS")), inode) << "the shared file was replaced, not written in place";
  // Stops the test on a wrong size, since the substr calls below throw when the file is too short.
  ASSERT_EQ(after.size(), users.size());
  EXPECT_EQ(after.substr(1600), users.substr(1600));
  for (int n : {1, 2, 4}) EXPECT_EQ(Record(after, n), Record(users, n)) << "record " << n;
  std::string expected = CallerRecord();
  // The city field is 24 bytes wide. The longer name is cut there and does not run into the
  // password at offset 49.
  Put(expected, 25, "A CITY NAME LONGER THAN ");
  Put(expected, 87, "960715");
  expected[107] = static_cast<char>(110);
  Put16(expected, 111, 40000);
  EXPECT_EQ(Record(after, 3), expected);
}

TEST_F(PcboardSysTest, UsersFileNamedWithTrailingBlanksIsFound) {
  dat = PcboardDat("USERS   ");
  Read();
  EXPECT_EQ(os.visit.caller.UsersFilePath, "USERS   ");
  EXPECT_EQ(os.visit.caller.CallingFrom, "TACOMA, WA");
  // The write has to find the file under the blank-padded name as well, so a changed count is
  // looked for on disk.
  os.visit.caller.TimesOn = 204;
  Write();
  EXPECT_EQ(Get16(Record(dir.Read("USERS"), 2), 108), 204);
}

TEST_F(PcboardSysTest, PcbdatNamesAnotherConfigurationFile) {
  TempDir other;
  other.Write("USERS.DAT", users);
  std::string config = other.Write("MAIN.DAT", PcboardDat(other.File("USERS.DAT")));
  // The PCBOARD.DAT beside the drop file is made unusable, so the read can succeed only through
  // the file that PCBDAT names.
  dat = "too short";
  ::setenv("PCBDAT", config.c_str(), 1);
  // ReadError catches a DoorError, so PCBDAT is removed again before the checks and does not reach
  // later tests.
  std::int16_t error = ReadError();
  ::unsetenv("PCBDAT");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(os.visit.caller.UsersFilePath, other.File("USERS.DAT"));
  EXPECT_EQ(os.visit.caller.CallingFrom, "TACOMA, WA");
}

TEST_F(PcboardSysTest, BadHostFilesAreRunTimeErrors) {
  struct Case {
    const char* name;
    std::function<void(PcboardSysTest&)> spoil;
    std::int16_t error;
  };
  // Each count is just past a limit: 118 lines where 119 are needed, 127 bytes of a 128-byte
  // record, and 799 bytes where record 2 ends at 800. Record 4 would start at byte 1200, the very
  // end of a file of three. Numbers below 1 are bad record numbers, not reads past the end.
  const Case cases[] = {
      {"PCBOARD.DAT of 118 lines", [](PcboardSysTest& t) { t.dat = PcboardDat("USERS", 118); }, errnum::kInputPastEnd},
      {"PCBOARD.SYS shorter than a record", [](PcboardSysTest& t) { t.sys.resize(127); }, errnum::kInputPastEnd},
      {"no users file", [](PcboardSysTest& t) { t.dat = PcboardDat("NOUSERS"); }, errnum::kFileNotFound},
      {"record number 0", [](PcboardSysTest& t) { Put16(t.sys, 23, 0); }, errnum::kBadRecordNumber},
      {"record number -1", [](PcboardSysTest& t) { Put16(t.sys, 23, -1); }, errnum::kBadRecordNumber},
      {"record past the end", [](PcboardSysTest& t) { Put16(t.sys, 23, 4); }, errnum::kInputPastEnd},
      {"users file one byte short", [](PcboardSysTest& t) { t.users.resize(799); }, errnum::kInputPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    sys = PcbSys();
    dat = PcboardDat("USERS");
    users = UsersFile(3, 2);
    c.spoil(*this);
    EXPECT_EQ(ReadError(), c.error);
    // sys is the spoiled image that Read put on disk, so this shows that a failed read writes
    // nothing.
    EXPECT_EQ(dir.Read("PCBOARD.SYS"), sys);
  }
}

TEST_F(PcboardSysTest, MissingPcboardDatIsFileNotFound) {
  os.visit.setup.DropFilePath = dir.File("PCBOARD.SYS");
  dir.Write("PCBOARD.SYS", sys);
  try {
    ReadPcboardSys(os.visit.caller, os.visit.setup.DropFilePath);
    FAIL() << "read without PCBOARD.DAT";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kFileNotFound);
  }
}

TEST_F(PcboardSysTest, EmptyConnectRateEndsTheRunQuietly) {
  // Blanks out the five characters of the connect rate at offset 18.
  Put(sys, 18, "     ");
  dir.Write("PCBOARD.SYS", sys);  // no PCBOARD.DAT: reading on would fail
  os.visit.setup.DropFilePath = dir.File("PCBOARD.SYS");
  try {
    ReadPcboardSys(os.visit.caller, os.visit.setup.DropFilePath);
    FAIL() << "the run went on";
  } catch (const DoorExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  // The quiet exit comes without a pause, without an error file and with the record untouched.
  EXPECT_EQ(os.clock.slept_ms, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("TESSRA.ERR")));
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), sys);
}

TEST_F(PcboardSysTest, MissingPcboardSysIsErrorFiftyThreeAtFifty) {
  os.visit.setup.DropFilePath = dir.File("PCBOARD.SYS");
  // The directory is still empty, so the drop file itself is what cannot be found.
  ExpectDoorError([&] { ReadPcboardSys(os.visit.caller, os.visit.setup.DropFilePath); }, errnum::kFileNotFound, 50);
}

TEST_F(PcboardSysTest, LevelOrPageLengthPastAByteWritesNothing) {
  struct Case {
    const char* name;
    std::int32_t level;
    std::int16_t page_length;
  };
  // Both fields are one byte on disk and hold 0 to 255. The values -1 and 256 lie just outside,
  // and each case leaves the other field valid.
  for (const Case& c : {Case{"level 256", 256, 24}, Case{"level -1", -1, 24}, Case{"page length 300", 55, 300},
                        Case{"page length -1", 55, -1}}) {
    SCOPED_TRACE(c.name);
    os.FreshVisit();
    Read();
    os.visit.caller.SecurityLevel = c.level;
    os.visit.caller.PageLength = c.page_length;
    // A valid change that would show in PCBOARD.SYS. As neither file may differ afterwards, the
    // range check has to come before the first write to either.
    os.visit.caller.MinutesUsed = 30;
    try {
      Write();
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << "written";
    } catch (const DoorError& e) {
      EXPECT_EQ(e.number, errnum::kIllegalFunctionCall);
    }
    EXPECT_EQ(dir.Read("USERS"), users);
    EXPECT_EQ(dir.Read("PCBOARD.SYS"), sys);
  }
}

TEST_F(PcboardSysTest, HostSampleReadsAndGoesBackUnchanged) {
  const std::filesystem::path sample = std::filesystem::path(TEST_DATA_DIR) / "e2e" / "pcboard-144-byte";
  for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"})
    std::filesystem::copy_file(sample / name, dir.path / name);
  // Read from the copies before the door touches them, for the byte comparison at the end.
  const std::string host_sys = dir.Read("PCBOARD.SYS"), host_users = dir.Read("USERS");
  os.visit.setup.DropFilePath = "PCBOARD.SYS";  // PCBOARD.DAT names USERS relative to the board's directory
  ReadPcboardSys(os.visit.caller, os.visit.setup.DropFilePath);
  EXPECT_EQ(os.visit.caller.UserName, "MORGAN REYES");
  EXPECT_EQ(os.visit.caller.BaudText, "28800");
  EXPECT_EQ(os.visit.caller.DteRateText, "57600");
  EXPECT_EQ(os.visit.caller.UserRecordNumber, 3);
  EXPECT_EQ(os.visit.caller.NodeNumber, 4);
  EXPECT_EQ(os.visit.caller.ComPort, 1);
  EXPECT_EQ(os.visit.caller.MinutesLeft, 23);
  EXPECT_EQ(os.visit.caller.LastDateCalled, "11-02-24");
  EXPECT_EQ(os.visit.caller.SecurityLevel, 55);
  EXPECT_EQ(os.visit.caller.TimesOn, 203);
  // The sample is 144 bytes long, and the 16 after the 128-byte record are carried in the session
  // so that they can be written back.
  EXPECT_EQ(os.visit.caller.PcbSysTail.size(), 16u);

  Write();
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), host_sys);
  EXPECT_EQ(dir.Read("USERS"), host_users);
}

}  // namespace
