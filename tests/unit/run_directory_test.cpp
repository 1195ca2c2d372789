#include "platform/linux/run_directory.h"

#include <gtest/gtest.h>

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

}  // namespace
