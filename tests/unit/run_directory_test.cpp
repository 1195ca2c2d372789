#include "platform/linux/run_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;

namespace {

// A watcher reads node and process from the socket's name: only the one spelling the door makes
// is a node socket; anything else in a run directory is passed over.
TEST(NodeSocketName, TheDoorsOwnSpellingOnly) {
  struct Case {
    const char* name;
    bool node_socket;
    int node;
    pid_t pid;
  };
  const Case cases[] = {
      {"node1-4242.sock", true, 1, 4242},
      {"node65535-2147483647.sock", true, 65535, 2147483647},
      {"node1.sock", false, 0, 0},  // no process: not made by this door
      {"node01-4242.sock", false, 0, 0},
      {"node1-04242.sock", false, 0, 0},
      {"node1-0.sock", false, 0, 0},
      {"node65536-1.sock", false, 0, 0},
      {"node1-2147483648.sock", false, 0, 0},
      {"node-1-5.sock", false, 0, 0},
      {"node1-5.sock.new", false, 0, 0},
      {".node1-5.new", false, 0, 0},
      {"node1-5x.sock", false, 0, 0},
  };
  for (const Case& c : cases) {
    int node = 0;
    pid_t pid = 0;
    EXPECT_EQ(platform::ParseNodeSocketName(c.name, node, pid), c.node_socket) << c.name;
    if (c.node_socket) {
      EXPECT_EQ(node, c.node) << c.name;
      EXPECT_EQ(pid, c.pid) << c.name;
      EXPECT_EQ(platform::NodeSocketPath("/run", node, pid), std::string("/run/") + c.name);
    }
  }
}

// The door's own run directory, found already there: only a directory of this user's that no one
// else may enter, read or write is taken; anything else is said and not used.
TEST(OwnRunDirectory, AnExistingDirectoryIsTakenOnlyWhenPrivate) {
  TempDir base;
  ASSERT_EQ(::chmod(base.path.c_str(), 0700), 0);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("XDG_RUNTIME_DIR", base.path.c_str(), 1);
  const std::string own = base.File("door");
  const struct {
    mode_t mode;
    bool taken;
  } cases[] = {{0700, true}, {0500, true},  {01700, true}, {0710, false}, {0701, false},
               {0740, false}, {0704, false}, {0720, false}, {0702, false}, {0777, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove_all(own);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(own.c_str(), c.mode), 0);
    std::string problem;
    EXPECT_EQ(platform::OwnRunDirectory(problem, "door"), c.taken ? own : std::string());
    EXPECT_EQ(problem.empty(), c.taken) << problem;
  }
  // Not a directory of this user's: a link to one, a file, another user's.
  std::filesystem::remove_all(own);
  std::filesystem::create_directory(base.path / "real");
  ASSERT_EQ(::chmod(base.File("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("real", own.c_str()), 0);
  std::string problem;
  EXPECT_EQ(platform::OwnRunDirectory(problem, "door"), "");
  std::filesystem::remove(own);
  base.Write("door", "");
  EXPECT_EQ(platform::OwnRunDirectory(problem, "door"), "");
  std::filesystem::remove(own);
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::OwnRunDirectory(problem, "door"), "");
  }
  // Missing: made private.
  std::filesystem::remove_all(own);
  EXPECT_EQ(platform::OwnRunDirectory(problem, "door"), own);
  struct stat st{};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  if (before != nullptr)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
