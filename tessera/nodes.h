// The door's nodes, seeing each other: who is on each, what they are doing, lines between them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/door.h"

namespace tessera {

struct NodeInfo {
  int node = 0;
  std::string caller{};  // UTF-8, as that node's drop file gives the name
  std::string doing{};   // what the door there last said with SetDoing; "" until it did
  int minutes_left = 0;
  bool this_node = false;  // the node asking
};

// Every running node of this door run by this door's user (never another user's), this one
// included, in node order. A node that has gone (killed, crashed) is not listed; neither is one
// that gives no answer within a second. A node is heard from once it first waits for a key.
std::vector<NodeInfo> DoorNodes(Door& door);

// What this node is doing, as other nodes' lists show it ("voting", "reading the history").
void SetDoing(Door& door, std::string_view doing);

struct NodeLine {
  int node = 0;          // the sender's node
  std::string caller{};  // the sender's caller, UTF-8
  std::string text{};    // UTF-8; control characters arrive as spaces
};

// Sends one line of text to node `node` (0: to every other node of the door). Gives the number
// of nodes that took it. Text past 1000 bytes is cut.
int SendLine(Door& door, int node, std::string_view text);

// A line another node sent is shown at the caller's next question, before its prompt, or at
// once while Ask, HotKey or YesNo waits at the prompt it drew with nothing typed (the prompt's
// line cleared first and drawn again after); never in the middle of what the caller is typing. The kit shows it as
// "<caller> (node <n>): <text>" in light cyan. With a hook the door gets each line instead, at
// the same moments; an empty hook gives the lines back to the kit.
void OnNodeLine(Door& door, std::function<void(Door& door, const NodeLine& line)> hook);

}  // namespace tessera
