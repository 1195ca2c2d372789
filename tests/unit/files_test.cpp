// DOS-style names found on a Linux disk: as written when they exist, else matched part by part
// without regard to letter case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/door_error.h"
#include "platform/linux/files.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

struct ResolvePathTest : ::testing::Test {
  TempDir dir;
  std::string d = dir.path.string();
  void SetUp() override {
    for (const char* sub : {"node1", "Mixed", "UP", "node\\1"}) std::filesystem::create_directory(dir.path / sub);
    for (const char* file : {"node1/door.sys", "Mixed/Door.Sys", "UP/FILE.TXT", "node\\1/DOOR.SYS"})
      std::ofstream(dir.path / file) << "x";
  }
};

// The folder and the name in it, taken apart and joined as the standard library's paths do.
TEST(PathPartsTest, FolderOfAPathAndANameInAFolder) {
  const struct {
    const char* path;
    const char* folder;
  } folders[] = {{"a/b", "a"}, {"/b", "/"}, {"b", ""}, {"/a/b/c", "/a/b"}, {"a//b", "a"}, {"/", "/"}, {"", ""}};
  for (const auto& c : folders) EXPECT_EQ(platform::ParentFolder(c.path), c.folder) << c.path;
  EXPECT_EQ(platform::InFolder("a", "b"), "a/b");
  EXPECT_EQ(platform::InFolder("/", "b"), "/b");
  EXPECT_EQ(platform::InFolder("a/", "b"), "a/b");
  EXPECT_EQ(platform::InFolder("", "b"), "b");
  EXPECT_EQ(platform::InFolder("a", "/b"), "/b");
}

// A name is opened as written first: where two spellings exist, the written one is the file, and
// only a missing one is looked for in other letter cases.
TEST_F(ResolvePathTest, TheNameAsWrittenIsOpenedFirst) {
  std::ofstream(dir.path / "UP/file.txt") << "lower";
  EXPECT_EQ(platform::ReadWholeFile(d + "/UP/file.txt"), "lower");
  EXPECT_EQ(platform::ReadWholeFile(d + "/UP/FILE.TXT"), "x");
  EXPECT_EQ(platform::ReadToEnd(platform::OpenIfRegular(d + "/up/FILE.TXT").fd), "x");
}

TEST_F(ResolvePathTest, FindsEachPartAsWrittenOrWithoutRegardToCase) {
  struct Case {
    std::string name, expected;
  } cases[] = {
      {d + "/UP/FILE.TXT", d + "/UP/FILE.TXT"},                       // exactly as written
      {Upper(d) + "/NODE1/DOOR.SYS", d + "/node1/door.sys"},          // every part capitalised, as drop paths are
      {d + "/MIXED/DOOR.SYS", d + "/Mixed/Door.Sys"},                 // neither as written nor in lower case
      {d + "/up/file.txt", d + "/UP/FILE.TXT"},                       // a sysop's own spelling of a capital name
      {d + "\\NODE1\\DOOR.SYS", d + "/node1/door.sys"},               // backslashes are separators
      {d + "/node1//DOOR.SYS", d + "/node1/door.sys"},                // a doubled slash
      {d + "\\NODE2\\DOOR.SYS", d + "/NODE2/DOOR.SYS"},               // missing: the name as given
      {d + "/node1/MISSING.SYS", d + "/node1/MISSING.SYS"},           // missing under a found directory
      {d + "/node\\1/DOOR.SYS", d + "/node\\1/DOOR.SYS"},             // resolved, a backslash in a directory's name
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.name), c.expected) << c.name;
  // The walk that opens files finds each the same way, and names it by the path it took.
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.expected)) continue;
    const platform::RegularFile file = platform::OpenIfRegular(c.name);
    ASSERT_TRUE(file.valid()) << c.name;
    EXPECT_EQ(std::filesystem::path(file.path).lexically_normal(), std::filesystem::path(c.expected).lexically_normal())
        << c.name;
    EXPECT_EQ(platform::ReadWholeFile(c.name), "x") << c.name;
  }

  InDirectory here(dir);
  EXPECT_EQ(platform::ResolvePath("NODE1\\DOOR.SYS"), "node1/door.sys");
  EXPECT_EQ(platform::ResolvePath("./MIXED/../NODE1/DOOR.SYS"), "./Mixed/../node1/door.sys");
  EXPECT_EQ(platform::ReadWholeFile("NODE1\\DOOR.SYS"), "x");
  EXPECT_EQ(platform::OpenIfRegular("./MIXED/../NODE1/DOOR.SYS").path, "node1/door.sys");
}

TEST_F(ResolvePathTest, AFileLookedUpAgainIsTheOneOnDiskNow) {
  const std::string name = d + "/NODE1/DOOR.SYS";
  ASSERT_EQ(platform::ResolvePath(name), d + "/node1/door.sys");
  std::filesystem::rename(dir.path / "node1/door.sys", dir.path / "node1/Door.SYS");
  EXPECT_EQ(platform::ResolvePath(name), d + "/node1/Door.SYS");
  std::filesystem::create_directory(dir.path / "NODE1");
  std::ofstream(dir.path / "NODE1/DOOR.SYS") << "x";  // the name as written comes first once it exists
  EXPECT_EQ(platform::ResolvePath(name), name);
  std::filesystem::remove_all(dir.path / "NODE1");
  std::filesystem::remove(dir.path / "node1/Door.SYS");
  // Gone: the folder is still found under its real name.
  EXPECT_EQ(platform::ResolvePath(name), d + "/node1/DOOR.SYS");
}

TEST_F(ResolvePathTest, ScreenFilesOpenOnlyWhenRegular) {
  EXPECT_TRUE(platform::OpenIfRegular(d + "/MIXED/DOOR.SYS").valid());
  EXPECT_FALSE(platform::OpenIfRegular(d + "/MIXED").valid());
  EXPECT_FALSE(platform::OpenIfRegular(d + "/NOSUCH").valid());
  EXPECT_FALSE(platform::OpenIfRegular("").valid());
}

// Names that end at a folder, as written or through a link: no file to open, and no walk past
// its end.
TEST_F(ResolvePathTest, ANameThatEndsAtAFolderIsNoFile) {
  std::filesystem::create_symlink("/", dir.path / "root");
  std::filesystem::create_symlink("\\\\", dir.path / "slashes");
  for (const std::string& name : {std::string("/"), std::string("\\"), std::string("\\\\"), d + "/node1/..",
                                  d + "/node1/.", d + "/root", d + "/slashes", d + "/NODE1\\"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::FileExists(name));
    try {
      platform::ReadWholeFile(name);
      ADD_FAILURE() << "read";
    } catch (const DoorError& e) {
      EXPECT_TRUE(e.number == errnum::kBadFileName || e.number == errnum::kFileNotFound) << e.number;
    }
  }
}

TEST_F(ResolvePathTest, AMissingFileUnderAnExistingFolderIsFileNotFoundUnderTheFoldersRealName) {
  const std::string missing = Upper(d) + "/NODE1/DORINFO1.DEF";
  EXPECT_EQ(platform::ResolvePath(missing), d + "/node1/DORINFO1.DEF");
  try {
    platform::ReadWholeFile(missing);
    ADD_FAILURE() << "read a missing file";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.number, errnum::kFileNotFound);
  }
}

}  // namespace

TEST(CloseTogetherTest, ClosesEveryDescriptorOfTheSetAndNoneBetween) {
  std::vector<platform::Descriptor> set;
  for (int i = 0; i < 4; ++i) set.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  std::vector<int> numbers;
  for (const auto& d : set) numbers.push_back(d.get());
  // One in the middle of the numbers is not the set's: it stays open.
  platform::Descriptor outside = std::move(set[1]);
  set.emplace_back();  // an empty one is passed over
  platform::CloseTogether(set);
  EXPECT_TRUE(set.empty());
  for (int fd : numbers) {
    if (fd == outside.get()) continue;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << fd;
  }
  EXPECT_NE(::fcntl(outside.get(), F_GETFD), -1);
}
