// The host's files as the file layer reads and writes them back: only regular files of a sane
// size are read, and a write-back keeps what the host set, follows no planted name, lands a set of
// files together and leaves no temporary file behind.
#include <fcntl.h>
#include <linux/fs.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Stat {
  struct stat st{};
  explicit Stat(const std::string& path, bool follow = false) {
    EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
  }
};

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs f in a child process as nobody, the way hosts run doors (root would ignore every file
// permission). The child's exit code is the error number f threw, 0 when it threw none.
int AsNobody(const std::function<void()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(200);
    try {
      f();
    } catch (const DoorError& e) {
      ::_exit(e.number);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DoorError& e) {
    return e.number;
  }
  return 0;
}

// A directory nobody can use, with files given to whichever owner a case needs.
struct HostDir : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set owners";
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  }
  std::string Make(const std::string& name, const std::string& bytes, mode_t mode, uid_t owner = kNobody) {
    std::string path = dir.Write(name, bytes);
    EXPECT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
};

TEST_F(HostDir, OnlyRegularFilesOfASaneSizeAreRead) {
  std::string fifo = dir.File("FIFO.SYS");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::string big = dir.Write("BIG.SYS", std::string(101, 'x'));
  std::string fits = dir.Write("FITS.SYS", std::string(100, 'x'));
  const std::string bad[] = {fifo, "/dev/zero", dir.path.string(), big};
  for (const auto& name : bad) {
    SCOPED_TRACE(name);
    // A FIFO without a writer would block here for ever; /dev/zero would never end.
    EXPECT_EQ(ErrorOf([&] { platform::ReadWholeFile(name, 100); }), errnum::kBadFileName);
    EXPECT_EQ(platform::FileExists(name), name == big);
  }
  EXPECT_EQ(platform::ReadWholeFile(fits, 100).size(), 100u);
  EXPECT_EQ(ErrorOf([&] { platform::ReadRecord(fifo, 1, 10); }), errnum::kBadFileName);
}

TEST(LineEnds, EachFileGoesBackWithTheEndsItCameWith) {
  struct Case {
    const char* bytes;
    platform::LineEnds ends;
    const char* joined;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", platform::LineEnds::CrLf, "A\r\nB\r\n"},
      {"A\nB\n", platform::LineEnds::Lf, "A\nB\n"},
      {"A\rB\r", platform::LineEnds::Cr, "A\rB\r"},
      {"A\rB\n", platform::LineEnds::CrLf, "A\r\nB\r\n"},
      {"A\rB\r\n", platform::LineEnds::CrLf, "A\r\nB\r\n"},
      {"AB", platform::LineEnds::CrLf, "AB\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto text = platform::SplitLines(c.bytes);
    EXPECT_EQ(text.ends, c.ends);
    EXPECT_EQ(platform::JoinLines(text.lines, text.ends), c.joined);
  }
}

TEST_F(HostDir, AFileTheDoorMayNotWriteIsLeftByteIdentical) {
  std::string path = Make("DOOR.SYS", "old\r\n", 0444);
  EXPECT_EQ(AsNobody([&] { platform::ReplaceFile(path, "new\r\n"); }), errnum::kPermissionDenied);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "old\r\n");
  EXPECT_EQ(Stat(path).st.st_mode & 07777, 0444u);
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(HostDir, AReplaceThatWouldChangeOwnerOrLinksIsWrittenInPlace) {
  // Someone else's file the door may write: a rename would hand it to the door's user.
  std::string foreign = Make("DOOR.SYS", "old\r\n", 0666, 0);
  // A file the host also reads under a second name.
  std::string linked = Make("LINKED.SYS", "old\r\n", 0640);
  ASSERT_EQ(::link(linked.c_str(), dir.File("HOST.SYS").c_str()), 0);
  ino_t foreign_inode = Stat(foreign).st.st_ino;
  EXPECT_EQ(AsNobody([&] {
              platform::ReplaceFile(foreign, "new, longer\r\n");
              platform::ReplaceFile(linked, "n\r\n");
            }),
            0);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new, longer\r\n");
  Stat after(foreign);
  EXPECT_EQ(after.st.st_uid, 0u);
  EXPECT_EQ(after.st.st_mode & 07777, 0666u);
  EXPECT_EQ(after.st.st_ino, foreign_inode);
  EXPECT_EQ(dir.Read("HOST.SYS"), "n\r\n");
  EXPECT_EQ(Stat(linked).st.st_nlink, 2u);
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"DOOR.SYS", "HOST.SYS", "LINKED.SYS"}));
}

TEST_F(HostDir, AReadOnlyDirectoryGetsTheWholeSetInPlace) {
  std::string users = Make("USERS", std::string(800, 'u'), 0644);
  std::string pcb = Make("PCBOARD.SYS", std::string(128, 'p') + "tail", 0644);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  EXPECT_EQ(AsNobody([&] {
              platform::WriteFilesTogether({{users, std::string(400, 'U'), 400}, {pcb, std::string(128, 'P')}});
            }),
            0);
  EXPECT_EQ(dir.Read("USERS"), std::string(400, 'u') + std::string(400, 'U'));
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), std::string(128, 'P'));
}

TEST_F(HostDir, OneFileOfASetRefusedLeavesEveryFileAsItWas) {
  std::string users = Make("USERS", std::string(800, 'u'), 0644);
  std::string pcb = Make("PCBOARD.SYS", std::string(128, 'p'), 0444);
  EXPECT_EQ(AsNobody([&] {
              platform::WriteFilesTogether({{users, std::string(400, 'U'), 0}, {pcb, std::string(128, 'P')}});
            }),
            errnum::kPermissionDenied);
  EXPECT_EQ(dir.Read("USERS"), std::string(800, 'u'));
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), std::string(128, 'p'));
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"PCBOARD.SYS", "USERS"}));
}

// A set whose last change is a record far into a sparse file: its journal and the first files are
// small, so under a file-size limit below that record's offset everything is written until the
// record itself lands.
struct StoppedSet {
  std::string pcb, sys, users;
  std::vector<platform::FileChange> changes;
  static constexpr off_t kRecordAt = 1 << 20;
};

StoppedSet MakeStoppedSet(HostDir& host, const std::string& folder = "") {
  StoppedSet set;
  set.pcb = host.Make(folder + "PCBOARD.SYS", std::string(128, 'p'), 0644);
  set.sys = host.Make(folder + "USERS.SYS", std::string(300, 's'), 0644);
  // A second name: written in place, not renamed.
  EXPECT_EQ(::link(set.sys.c_str(), host.dir.File(folder + "USERS.2").c_str()), 0);
  set.users = host.Make(folder + "USERS", "", 0644);
  EXPECT_EQ(::truncate(set.users.c_str(), 2 * StoppedSet::kRecordAt), 0);
  set.changes = {{set.pcb, std::string(128, 'P')},
                 {set.sys, std::string(300, 'S')},
                 {set.users, std::string(400, 'U'), StoppedSet::kRecordAt}};
  return set;
}

// Runs the set in a child under the limit; with the limit's signal left to its default action the
// child dies as the record lands, as a door killed mid-set does. The child's wait status.
int RunUnderLimit(const std::function<void()>& write, bool killed_by_limit) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, killed_by_limit ? SIG_DFL : SIG_IGN);
    rlimit limit{StoppedSet::kRecordAt / 2, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      write();
    } catch (const DoorError& e) {
      ::_exit(e.number);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> Journals(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& name : Names(dir))
    if (name.rfind(".tessera-set-", 0) == 0) found.push_back(name);
  return found;
}

TEST_F(HostDir, AFileFailingAsItLandsPutsBackTheOnesThatLandedBeforeItAndItsJournal) {
  StoppedSet set = MakeStoppedSet(*this);
  const std::vector<std::string> names = Names(dir.path);
  const int status = RunUnderLimit([&] { platform::WriteFilesTogether(set.changes); }, false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), errnum::kDiskFull);
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), std::string(128, 'p'));  // replaced by a rename, then put back
  EXPECT_EQ(dir.Read("USERS.SYS"), std::string(300, 's'));    // written in place, then put back
  EXPECT_EQ(dir.Read("USERS").substr(StoppedSet::kRecordAt, 400), std::string(400, '\0'));
  EXPECT_EQ(Names(dir.path), names);  // no journal, no temporary
  // The premise: the journal and the first files were written, the landing of the record failed.
  ASSERT_EQ(WTERMSIG(RunUnderLimit([&] { platform::WriteFilesTogether(set.changes); }, true)), SIGXFSZ);
  EXPECT_EQ(Journals(dir.path).size(), 1u);
  EXPECT_EQ(dir.Read("PCBOARD.SYS"), std::string(128, 'P'));
}

// A set a kill stopped as its record landed, in base/node, and what the next door may and may not
// do with it.
struct StoppedSetDir : HostDir {
  // The journal the killed door left in base + "node".
  std::string Stop(const std::string& base = "") {
    std::filesystem::create_directories(dir.path / (base + "node"));
    EXPECT_EQ(::chmod(dir.File(base + "node").c_str(), 0777), 0);
    MakeStoppedSet(*this, base + "node/");
    // Written with names relative to the node's folder, as a door started there names them.
    const int status = RunUnderLimit(
        [&] {
          if (::chdir(dir.File(base + "node").c_str()) != 0) ::_exit(99);
          platform::WriteFilesTogether({{"PCBOARD.SYS", std::string(128, 'P')},
                                        {"USERS.SYS", std::string(300, 'S')},
                                        {"USERS", std::string(400, 'U'), StoppedSet::kRecordAt}});
        },
        true);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    const auto journals = Journals(dir.path / (base + "node"));
    EXPECT_EQ(journals.size(), 1u);
    return journals.empty() ? std::string() : dir.File(base + "node/" + journals[0]);
  }
  std::string Record(const std::string& node = "node") const {
    return dir.Read(node + "/USERS").substr(StoppedSet::kRecordAt, 400);
  }
  bool Finished(const std::string& node = "node") const {
    return Record(node) == std::string(400, 'U') && dir.Read(node + "/USERS.SYS") == std::string(300, 'S') &&
           dir.Read(node + "/PCBOARD.SYS") == std::string(128, 'P');
  }
};

TEST_F(StoppedSetDir, IsFinishedByTheNextDoorWhereItWasWrittenWhateverItsWorkingFolder) {
  const std::string journal = Stop();
  // Another node's files of the same names, in the folder the next door is started in.
  std::filesystem::create_directory(dir.path / "other");
  dir.Write("other/USERS", std::string(400, 'o'));
  InDirectory elsewhere(dir.File("other"));
  EXPECT_EQ(platform::FinishInterruptedSet(dir.File("node/PCBOARD.SYS"), true), std::vector<std::string>{journal});
  EXPECT_NE(Record(), std::string(400, 'U'));  // a dry run changes nothing
  EXPECT_TRUE(std::filesystem::exists(journal));
  EXPECT_EQ(platform::FinishInterruptedSet(dir.File("node/PCBOARD.SYS")), std::vector<std::string>{journal});
  EXPECT_TRUE(Finished());
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(dir.Read("other/USERS"), std::string(400, 'o'));
  EXPECT_EQ(Names(dir.path / "other"), std::vector<std::string>{"USERS"});
}

TEST_F(StoppedSetDir, IsLeftAloneWhileLockedAndTakenOnceTheLockIsFreeWhateverItsPid) {
  const std::string journal = Stop();
  // A live pid in its name and no lock: its writer is gone (the pid is someone else's now).
  const std::string live = dir.File("node/.tessera-set-" + std::to_string(::getppid()));
  ASSERT_EQ(::rename(journal.c_str(), live.c_str()), 0);
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as its writer holds it while it lands the set
  EXPECT_EQ(platform::FinishInterruptedSet(dir.File("node/PCBOARD.SYS")), std::vector<std::string>{});
  EXPECT_NE(Record(), std::string(400, 'U'));
  ::close(held);
  EXPECT_EQ(platform::FinishInterruptedSet(dir.File("node/PCBOARD.SYS")).size(), 1u);
  EXPECT_TRUE(Finished());
}

TEST_F(StoppedSetDir, IsNeverTrustedWhenAnotherUsersMovedToAnotherNodeOrLedElsewhere) {
  struct Case {
    const char* base;
    const char* what;
    std::function<void(const std::string& base, const std::string& journal)> plant;
    const char* finish;  // whose folder the next door looks at, below base
    const char* node;    // where the set's own files are then, below base
    int error;
  } cases[] = {
      {"a/", "another user's journal",
       [](const std::string&, const std::string& journal) { ASSERT_EQ(::chown(journal.c_str(), kNobody, kNogroup), 0); },
       "node/PCBOARD.SYS", "node", 0},
      {"b/", "moved to another node",
       [&](const std::string& base, const std::string& journal) {
         std::filesystem::create_directory(dir.path / (base + "node2"));
         dir.Write(base + "node2/PCBOARD.SYS", std::string(128, 'b'));
         ASSERT_EQ(::rename(journal.c_str(), dir.File(base + "node2/.tessera-set-1").c_str()), 0);
       },
       "node2/PCBOARD.SYS", "node", 0},
      // The users file's folder renamed and a link to a root-only folder put in its place.
      {"c/", "another user's link to a root-only folder",
       [&](const std::string& base, const std::string&) {
         ASSERT_EQ(::rename(dir.File(base + "node").c_str(), dir.File(base + "node.old").c_str()), 0);
         ASSERT_EQ(::symlink("secret", dir.File(base + "node").c_str()), 0);
         ASSERT_EQ(::lchown(dir.File(base + "node").c_str(), kNobody, kNogroup), 0);
       },
       "node.old/PCBOARD.SYS", "node.old", errnum::kPermissionDenied},
      {"d/", "root's own link to another folder",
       [&](const std::string& base, const std::string&) {
         ASSERT_EQ(::rename(dir.File(base + "node").c_str(), dir.File(base + "node.old").c_str()), 0);
         ASSERT_EQ(::symlink("secret", dir.File(base + "node").c_str()), 0);
       },
       "node.old/PCBOARD.SYS", "node.old", errnum::kPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = c.base;
    const std::string journal = Stop(base);
    std::filesystem::create_directory(dir.path / (base + "secret"));
    ASSERT_EQ(::chmod(dir.File(base + "secret").c_str(), 0700), 0);
    const std::string secret(2 * StoppedSet::kRecordAt, 'r');
    dir.Write(base + "secret/USERS", secret);
    dir.Write(base + "secret/PCBOARD.SYS", "root's");
    c.plant(base, journal);
    EXPECT_EQ(ErrorOf([&] { platform::FinishInterruptedSet(dir.File(base + c.finish)); }), c.error);
    EXPECT_EQ(dir.Read(base + "secret/USERS"), secret);
    EXPECT_EQ(dir.Read(base + "secret/PCBOARD.SYS"), "root's");
    EXPECT_NE(Record(base + c.node), std::string(400, 'U'));
    if (std::string(c.what) == "moved to another node") {
      EXPECT_EQ(dir.Read(base + "node2/PCBOARD.SYS"), std::string(128, 'b'));
    }
  }
}

TEST_F(HostDir, PlantedNamesAreNeverFollowed) {
  std::string path = Make("DOOR.SYS", "old\r\n", 0600);
  std::string target = Make("TARGET", "keep", 0666);
  // Whatever name the door might once have used for its temporary file.
  EXPECT_EQ(AsNobody([&] {
              for (const char* name : {"DOOR.SYS.tessera-", ".tessera-"}) {
                std::string planted = dir.File(name + std::to_string(::getpid()));
                if (::symlink(target.c_str(), planted.c_str()) != 0) throw DoorError{99};
              }
              platform::ReplaceFile(path, "new\r\n");
            }),
            0);
  EXPECT_EQ(dir.Read("TARGET"), "keep");
  EXPECT_TRUE(S_ISREG(Stat(path).st.st_mode));
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new\r\n");
}

TEST_F(HostDir, ALinkedDropFileIsWrittenAtItsTargetOnlyWhenTheLinkIsTrusted) {
  TempDir elsewhere;
  std::string real = elsewhere.Write("door.sys", "old\r\n");
  std::string link = dir.File("DOOR.SYS");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  platform::ReplaceFile(link, "new\r\n");
  EXPECT_TRUE(S_ISLNK(Stat(link).st.st_mode));
  EXPECT_EQ(elsewhere.Read("door.sys"), "new\r\n");

  // A link someone else planted in a directory they do not own.
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNogroup), 0);
  EXPECT_EQ(ErrorOf([&] { platform::ReplaceFile(link, "planted\r\n"); }), errnum::kPermissionDenied);
  EXPECT_EQ(elsewhere.Read("door.sys"), "new\r\n");
}

TEST_F(HostDir, EveryLinkOnThePathIsCheckedNotOnlyTheLastName) {
  // A root-only folder holding the file another user would like rewritten.
  std::filesystem::create_directory(dir.path / "secret");
  ASSERT_EQ(::chmod((dir.path / "secret").c_str(), 0700), 0);
  std::string secret = dir.Write("secret/DOOR.SYS", "root's\r\n");
  std::filesystem::create_directory(dir.path / "pub");
  ASSERT_EQ(::chmod((dir.path / "pub").c_str(), 0777), 0);
  std::filesystem::create_directory(dir.path / "node");
  auto plant = [&](const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
    ASSERT_EQ(::lchown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
  };
  plant("secret", "drop", kNobody);                        // a directory link of another user
  plant("../pub/DOOR.SYS", "node/DOOR.SYS", 0);            // root's link to a world-writable folder
  plant(secret, "pub/DOOR.SYS", kNobody);                  // where another user's link waits
  for (const char* name : {"drop/DOOR.SYS", "node/DOOR.SYS", "node/../drop/DOOR.SYS"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFile(dir.File(name), "planted\r\n"); }), errnum::kPermissionDenied);
    EXPECT_EQ(ErrorOf([&] { platform::WriteFilesTogether({{dir.File(name), "planted", 0}}); }),
              errnum::kPermissionDenied);
    EXPECT_EQ(dir.Read("secret/DOOR.SYS"), "root's\r\n");
  }
  // The same chain of root's own links is followed to its end.
  ASSERT_EQ(::lchown(dir.File("pub/DOOR.SYS").c_str(), 0, 0), 0);
  platform::ReplaceFile(dir.File("node/DOOR.SYS"), "new\r\n");
  EXPECT_EQ(dir.Read("secret/DOOR.SYS"), "new\r\n");
  EXPECT_TRUE(S_ISLNK(Stat(dir.File("pub/DOOR.SYS")).st.st_mode));
}

TEST_F(HostDir, EachLinkIsJudgedByTheOwnerOfTheFolderThatHoldsIt) {
  // nobody's folder "theirs" holding root's folder "rooted"; a root-only "secret" and nobody's "pub".
  auto folder = [&](const std::string& name, uid_t owner, mode_t mode) {
    std::filesystem::create_directory(dir.path / name);
    ASSERT_EQ(::chown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    ASSERT_EQ(::chmod(dir.File(name).c_str(), mode), 0);
  };
  folder("theirs", kNobody, 0777);
  folder("theirs/rooted", 0, 0777);
  folder("secret", 0, 0700);
  folder("pub", kNobody, 0777);
  Make("secret/FILE", "root's", 0600, 0);
  Make("pub/FILE", "public", 0666);
  auto link = [&](const std::string& name, const std::string& target, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
    ASSERT_EQ(::lchown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
  };
  const struct {
    const char* name;
    const char* target;
    uid_t owner;
    const char* read;  // what the walk reaches, or nullptr when it refuses
  } cases[] = {
      {"theirs/own", "../secret/FILE", kNobody, "root's"},       // the folder's owner's own link
      {"theirs/rooted/planted", "../../secret/FILE", kNobody, nullptr},  // a root folder in theirs
      {"planted", "secret/FILE", kNobody, nullptr},              // root's folder, another's link
      {"into-pub", "pub/FILE", kNobody, nullptr},                // the target's folder is the link owner's
      {"theirs/to-pub", "../pub/FILE", kNobody, "public"},
      {"chain", "theirs/own", 0, "root's"},                      // root's link, then the folder owner's
      {"chain-planted", "theirs/rooted/planted", 0, nullptr},    // root's link, then a planted one
      {"theirs/dir", "../secret", kNobody, "root's"},            // a folder link, judged the same way
      {"dir-planted", "secret", kNobody, nullptr},
  };
  for (const auto& c : cases) link(c.name, c.target, c.owner);
  for (const auto& c : cases) {
    std::string name = c.name;
    if (name.find("dir") != std::string::npos) name += "/FILE";
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    if (c.read != nullptr) {
      EXPECT_EQ(platform::ReadWholeFile(path), c.read);
      EXPECT_EQ(platform::ReadToEnd(platform::OpenIfRegular(path).fd), c.read);
      continue;
    }
    EXPECT_EQ(ErrorOf([&] { platform::ReadWholeFile(path); }), errnum::kPermissionDenied);
    EXPECT_EQ(ErrorOf([&] { platform::OpenIfRegular(path); }), errnum::kPermissionDenied);
    EXPECT_EQ(ErrorOf([&] { platform::ReadRecord(path, 1, 2); }), errnum::kPermissionDenied);
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFile(path, "planted"); }), errnum::kPermissionDenied);
    EXPECT_EQ(ErrorOf([&] { platform::WriteFilesTogether({{path, "pl", 0}}); }), errnum::kPermissionDenied);
  }
  EXPECT_EQ(dir.Read("secret/FILE"), "root's");
  EXPECT_EQ(dir.Read("pub/FILE"), "public");
}

// Another user who may write the node's parent folder swaps the node's folder for a link to a
// root-only folder and back, as fast as it can, while a root door reads and writes the node's
// files: the walk holds each folder it has checked, so no open ever lands beyond the link.
TEST_F(HostDir, AFolderSwappedForALinkWhileTheDoorWalksNeverLeadsItElsewhere) {
  std::filesystem::create_directory(dir.path / "secret");
  ASSERT_EQ(::chmod(dir.File("secret").c_str(), 0700), 0);
  Make("secret/DOOR.SYS", "root's\r\n", 0600, 0);
  Make("secret/USERS", std::string(800, 'r'), 0600, 0);
  std::filesystem::create_directory(dir.path / "node");
  ASSERT_EQ(::chown(dir.File("node").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(dir.File("node").c_str(), 0777), 0);
  Make("node/DOOR.SYS", "old\r\n", 0666);
  Make("node/USERS", std::string(800, 'u'), 0666);
  pid_t swapper = ::fork();
  if (swapper == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(200);
    if (::chdir(dir.path.c_str()) != 0 || ::symlink("secret", "swap") != 0) ::_exit(201);
    for (;;) ::syscall(SYS_renameat2, AT_FDCWD, "node", AT_FDCWD, "swap", RENAME_EXCHANGE);
  }
  const char* rounds_text = std::getenv("TESSERA_SWAP_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 300;
  int refused = 0, through = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string drop = dir.File("node/DOOR.SYS"), users = dir.File("node/USERS");
    try {
      EXPECT_NE(platform::ReadWholeFile(drop), "root's\r\n") << "round " << round;
      platform::ReplaceFile(drop, "new " + std::to_string(round) + "\r\n");
      platform::WriteFilesTogether({{users, std::string(400, 'U'), 400}, {drop, "set\r\n"}});
      ++through;
    } catch (const DoorError& e) {
      EXPECT_TRUE(e.number == errnum::kPermissionDenied || e.number == errnum::kPathNotFound) << e.number;
      ++refused;
    }
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_EQ(dir.Read("secret/DOOR.SYS"), "root's\r\n");
  EXPECT_EQ(dir.Read("secret/USERS"), std::string(800, 'r'));
  EXPECT_EQ(Names(dir.path / "secret"), (std::vector<std::string>{"DOOR.SYS", "USERS"}));
  // The race was run, or the test proved nothing.
  EXPECT_GT(refused, 0);
  std::printf("%d of %d rounds met the link and were refused, %d went through\n", refused, rounds, through);
}

TEST_F(HostDir, ADirectoryWithABackslashInItsNameIsWrittenBack) {
  std::filesystem::create_directory(dir.path / "node\\1");
  std::string path = (dir.path / "node\\1" / "DOOR.SYS").string();
  std::ofstream(path) << "old\r\n";
  platform::ReplaceFile(path, "new\r\n");
  EXPECT_EQ(dir.Read("node\\1/DOOR.SYS"), "new\r\n");
  EXPECT_EQ(Names(dir.path / "node\\1"), std::vector<std::string>{"DOOR.SYS"});
}

pid_t DeadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(HostDir, StaleTemporariesOfDeadDoorsAreRemovedAndNothingElse) {
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getppid());
  const std::string removed[] = {".tessera-" + dead + "-0123abcd", "DOOR.SYS.tessera-" + dead};
  const std::string kept[] = {".tessera-" + alive + "-0123abcd", ".tessera-" + dead + "-0123abc",
                              ".tessera-" + dead + "-0123ABCD", "tessera-" + dead + "-0123abcd",
                              ".tessera-" + dead + "-0123abcd.x", "theirs"};
  for (const auto& name : removed) Make(name, "password", 0600);
  for (const auto& name : kept) Make(name, "password", 0600);
  std::string theirs = ".tessera-" + dead + "-fedcba98";
  Make(theirs, "root's", 0600, 0);
  std::string link = ".tessera-" + dead + "-00000000";
  ASSERT_EQ(::symlink("/etc/hostname", dir.File(link).c_str()), 0);
  ASSERT_EQ(::lchown(dir.File(link).c_str(), kNobody, kNogroup), 0);

  EXPECT_EQ(AsNobody([&] { platform::RemoveStaleTemporaries(dir.path.string()); }), 0);
  auto names = Names(dir.path);
  for (const auto& name : removed) EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
  for (const auto& name : kept) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  EXPECT_EQ(std::count(names.begin(), names.end(), theirs), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), link), 1);
}

TEST_F(HostDir, ARootDoorsStaleTemporaryForAnotherUsersFileIsRemovedByTheNextRootDoor) {
  // A door run as root gives the replacement of nobody's file nobody's owner before it lands; one
  // killed before the rename leaves it so. A second name of some other file is never taken.
  const std::string dead = std::to_string(DeadPid());
  const std::string left = ".tessera-" + dead + "-0123abcd";
  Make(left, "new PCBOARD.SYS", 0644);
  const std::string second = ".tessera-" + dead + "-fedcba98";
  std::string other = Make("OTHER", "someone's", 0644);
  ASSERT_EQ(::link(other.c_str(), dir.File(second).c_str()), 0);
  platform::RemoveStaleTemporaries(dir.path.string());
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{second, "OTHER"}));
}

TEST_F(HostDir, AKillAtAnyMomentLeavesTheOldOrTheNewFileAndTheNextWriteCleansUp) {
  const std::string old_bytes = std::string(3000, 'o') + "\r\n";
  const std::string new_bytes = std::string(5000, 'n') + "\r\n";
  std::string path = Make("DOOR.SYS", old_bytes, 0644, 0);
  std::mt19937 random(12345);
  for (int attempt = 0; attempt < 300; ++attempt) {
    pid_t pid = ::fork();
    if (pid == 0) {
      try {
        for (;;) platform::ReplaceFile(path, (attempt % 2) ? new_bytes : old_bytes);
      } catch (const DoorError&) {
        ::_exit(1);
      }
    }
    // A fixed pause by design: the kill must land at a random moment of the write, not on a condition.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string now = dir.Read("DOOR.SYS");
    ASSERT_TRUE(now == old_bytes || now == new_bytes) << "attempt " << attempt << ": " << now.size() << " bytes";
  }
  platform::ReplaceFile(path, new_bytes);
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(HostDir, AKillAtAnyMomentOfASetLeavesItAllOldOrAllNewOnceTheNextRunHasStarted) {
  // The shapes of a PCBoard write-back: a record in a shared users file elsewhere, a file replaced
  // by a rename and one written in place (it has a second name), the last one large so that a good
  // share of the kills fall while the set lands.
  std::filesystem::create_directory(dir.path / "main");
  std::string users = Make("main/USERS", std::string(1200, 'u'), 0644, 0);
  std::string pcb = Make("PCBOARD.SYS", std::string(128, 'p') + "tail", 0644, 0);
  const std::size_t sys_size = 512 << 10;
  std::string sys = Make("USERS.SYS", std::string(sys_size, 's'), 0644, 0);
  ASSERT_EQ(::link(sys.c_str(), dir.File("USERS.2").c_str()), 0);
  auto set = [&](char c) {
    return std::vector<platform::FileChange>{{pcb, std::string(128, c) + "tail"},
                                             {sys, std::string(sys_size, c)},
                                             {users, std::string(400, c), 400}};
  };
  auto state = [&] {
    std::string p = dir.Read("PCBOARD.SYS").substr(0, 128), s = dir.Read("USERS.SYS"),
                u = dir.Read("main/USERS").substr(400, 400);
    return std::string{p[0], s[0], u[0]} + (u == std::string(400, u[0]) && s == std::string(sys_size, s[0]) ? "" : "?");
  };
  platform::WriteFilesTogether(set('A'));
  const char* kills_text = std::getenv("TESSERA_SET_KILLS");
  const int kills = kills_text != nullptr ? std::atoi(kills_text) : 200;
  std::mt19937 random(2024);
  int interrupted = 0;
  for (int attempt = 0; attempt < kills; ++attempt) {
    const char next = (attempt % 2) ? 'A' : 'B';
    pid_t pid = ::fork();
    if (pid == 0) {
      try {
        for (;;) platform::WriteFilesTogether(set(next));
      } catch (const DoorError&) {
        ::_exit(1);
      }
    }
    // A fixed pause by design: the kill must land at a random moment of the write, not on a condition.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string killed = state();
    for (const auto& name : Names(dir.path)) interrupted += name.rfind(".tessera-set-", 0) == 0;
    platform::FinishInterruptedSet(pcb);
    const std::string now = state();
    ASSERT_TRUE(now == "AAA" || now == "BBB") << "attempt " << attempt << ": " << killed << " became " << now;
    ASSERT_EQ(Names(dir.path), (std::vector<std::string>{"PCBOARD.SYS", "USERS.2", "USERS.SYS", "main"}))
        << "attempt " << attempt;
  }
  std::printf("%d of %d kills left a set for the next run to finish\n", interrupted, kills);
}

TEST_F(HostDir, AReplacementKeepsTheGroupOfAFileOfAnotherGroup) {
  std::string path = Make("DOOR.SYS", "old\r\n", 0640, 0);
  ASSERT_EQ(::chown(path.c_str(), 0, 4242), 0);  // root:bbs, as a host's group of BBS users
  ino_t inode = Stat(path).st.st_ino;
  EXPECT_EQ(platform::ReplaceFile(path, "new\r\n"), platform::WriteBackNotes{});
  Stat after(path);
  EXPECT_NE(after.st.st_ino, inode);  // replaced by a rename, not written in place
  EXPECT_EQ(after.st.st_uid, 0u);
  EXPECT_EQ(after.st.st_gid, 4242u);
  EXPECT_EQ(after.st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new\r\n");
}

// A file system of its own with no inode left, so that no replacement can be created.
struct InodeLessDisk : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    std::string options = "size=1m,nr_inodes=4";
    ASSERT_EQ(::mount("tessera", dir.path.c_str(), "tmpfs", 0, options.c_str()), 0)
        << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  void TearDown() override {
    if (::geteuid() == 0) ::umount2(dir.path.c_str(), MNT_DETACH);
  }
};

TEST_F(InodeLessDisk, AFileWrittenInPlaceForWantOfAnInodeIsSaidSo) {
  std::string path = dir.Write("DOOR.SYS", "old\r\n");
  for (int i = 0;; ++i) {
    std::string filler = dir.File("filler" + std::to_string(i));
    int fd = ::open(filler.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    ::close(fd);
  }
  platform::WriteBackNotes notes = platform::ReplaceFile(path, "new, longer\r\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new, longer\r\n");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], path + " written in place: no new file could be made beside it (no inode left)");
}

}  // namespace
