/*
 * Lets the callers on a door's nodes see who else is there and send each other lines. Requests and
 * replies are text records passed through the platform's ask_nodes and answer_nodes, and either
 * may be null. Answer replies to "who" at once but only queues a line; ShowWaiting, installed as
 * the visit's Show, writes the queue out later. What other nodes send as text goes through
 * Harmless before a hook, a screen or a NodeInfo gets it.
 */
#include "tessera/nodes.h"

#include <algorithm>
#include <cstdlib>

#include "framework/api/node_board.h"
#include "platform/terminal/caller_encoding.h"
#include "framework/api/visit.h"
#include "framework/core/visit_clock.h"
#include "platform/machine/platform.h"
#include "tessera/output.h"
#include "tessera/records.h"

namespace tessera {

// The kit is written on the framework's internals.
using namespace detail;
namespace {

// What one node asks another, after the seat's "node ": "who", or "line" and the line's record.
constexpr std::string_view kWho = "who";
// The closing space is part of the prefix: Answer cuts off this many characters and splits the
// rest as a record.
constexpr std::string_view kLine = "line ";
// Counted in bytes of the text alone, before the record is built around it.
constexpr std::size_t kLineLimit = 1000;

// Gives -1 for anything but a whole number from 0 to 65535: "12" is 12, while "", "12x" and
// "70000" are -1. Callers test for a negative result.
int Number(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() || *end != '\0' || value < 0 || value > 65535 ? -1 : static_cast<int>(value);
}

// Another node's text is shown on this caller's screen: nothing in it may steer the terminal.
// A C1 control (U+0080 to U+009F, CSI among them) steers a UTF-8 terminal as ESC [ would.
std::string Harmless(std::string text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Character c = platform::DecodeUtf8(text, at);
    // A byte that doesn't decode is taken as one character by itself; a length of zero would keep
    // the loop in place for ever.
    const std::size_t length = c.length == 0 ? 1 : c.length;
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool control = c.length == 0 ? byte < 0x20 || byte == 0x7f : c.code < 0x20 || (c.code >= 0x7f && c.code < 0xa0);
    // A control becomes one space and the text after it stays, so ESC followed by "[2J" is shown
    // as " [2J".
    shown += control ? std::string(" ") : text.substr(at, length);
    at += length;
  }
  return shown;
}

NodeInfo ThisNode(Visit& visit) {
  const VisitState& state = visit.state;
  // Records between nodes carry UTF-8, so the name is converted from the host's text here.
  return {.node = state.caller.NodeNumber, .caller = platform::HostTextToUtf8(state.caller.UserName), .doing = visit.nodes.doing,
          .minutes_left = MinutesRemainingNow(state), .this_node = true};
}

std::string Answer(Visit& visit, const std::string& request) {
  if (request == kWho) {
    const NodeInfo self = ThisNode(visit);
    // DoorNodes reads these five fields by position and drops a reply with another count, so both
    // ends must change together.
    return JoinRecord({"who", std::to_string(self.node), self.caller, self.doing, std::to_string(self.minutes_left)});
  }
  if (request.rfind(kLine, 0) == 0) {
    const Record fields = SplitRecord(std::string_view(request).substr(kLine.size()));
    if (fields.size() != 3 || Number(fields[0]) < 0) return "refused: not a line";
    visit.nodes.waiting.push_back({Number(fields[0]), fields[1], fields[2]});
    // The visit's count mirrors the queue's size and has to be set after each push and pop.
    visit.state.nodes.Waiting = visit.nodes.waiting.size();
    return "ok";
  }
  return "refused: unknown request";
}

void ShowWaiting(Visit& visit) {
  Door door = DoorAccess::Make(visit);
  while (!visit.nodes.waiting.empty()) {
    NodeLine line = std::move(visit.nodes.waiting.front());
    line.caller = Harmless(std::move(line.caller));
    line.text = Harmless(std::move(line.text));
    // The line is off the queue and the count is right before the hook runs, so a hook that leads
    // back here finds the next line and not this one again.
    visit.nodes.waiting.pop_front();
    visit.state.nodes.Waiting = visit.nodes.waiting.size();
    if (visit.nodes.hook) {
      visit.nodes.hook(door, line);
    } else {
      TextStyle style;
      style.foreground = Colour::LightCyan;
      Write(door, line.caller + " (node " + std::to_string(line.node) + "): " + line.text, style);
    }
  }
}

}  // namespace

void detail::ConnectNodeBoard(Visit& visit) {
  // Both callbacks hold the visit by reference, so it must outlive them.
  visit.state.nodes.Show = [&visit] { ShowWaiting(visit); };
  if (visit.state.os.answer_nodes != nullptr)
    visit.state.os.answer_nodes([&visit](const std::string& request) { return Answer(visit, request); });
}

std::vector<NodeInfo> DoorNodes(Door& door) {
  Visit& visit = DoorAccess::Of(door);
  std::vector<NodeInfo> nodes{ThisNode(visit)};
  if (visit.state.os.ask_nodes != nullptr)
    for (const std::string& reply : visit.state.os.ask_nodes(0, std::string(kWho))) {
      const Record fields = SplitRecord(reply);
      // A refusal or a malformed reply is passed over and the rest are still listed.
      if (fields.size() != 5 || fields[0] != kWho || Number(fields[1]) < 0) continue;
      nodes.push_back({.node = Number(fields[1]), .caller = Harmless(fields[2]), .doing = Harmless(fields[3]),
                       .minutes_left = std::max(Number(fields[4]), 0)});
    }
  // This node was put in first and the sort is stable, so it stays ahead of a reply with the same
  // number.
  std::stable_sort(nodes.begin(), nodes.end(), [](const NodeInfo& a, const NodeInfo& b) { return a.node < b.node; });
  return nodes;
}

void SetDoing(Door& door, std::string_view doing) { DoorAccess::Of(door).nodes.doing = Harmless(std::string(doing)); }

int SendLine(Door& door, int node, std::string_view text) {
  Visit& visit = DoorAccess::Of(door);
  if (visit.state.os.ask_nodes == nullptr) return 0;
  // Cut between characters, not inside one.
  std::size_t length = 0;
  // Each step takes a character only if it ends within the limit: a two-byte one starting at byte
  // 999 would end at 1001, so the text is cut to 999.
  for (std::size_t next = 0; length < text.size() && (next = platform::NextCharacter(text, length)) <= kLineLimit;)
    length = next;
  const std::string cut(text.substr(0, length));
  const std::string request = std::string(kLine) + JoinRecord({std::to_string(visit.state.caller.NodeNumber),
                                                                platform::HostTextToUtf8(visit.state.caller.UserName), cut});
  // A negative node is sent as 0, the number DoorNodes asks with.
  const std::vector<std::string> replies = visit.state.os.ask_nodes(std::max(node, 0), request);
  // The result is how many nodes took the line; "ok" must match Answer's reply exactly.
  return static_cast<int>(std::count(replies.begin(), replies.end(), "ok"));
}

void OnNodeLine(Door& door, std::function<void(Door& door, const NodeLine& line)> hook) {
  DoorAccess::Of(door).nodes.hook = std::move(hook);
}

}  // namespace tessera
