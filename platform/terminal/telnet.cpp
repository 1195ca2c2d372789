#include "platform/terminal/telnet.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace tessera::platform {
namespace {

using namespace telnet;

// A subnegotiation longer than any the door reads is skipped, not kept growing.
constexpr std::size_t kSubLimit = 64;

bool WeDo(std::uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
// The client's window size is asked for and taken whenever it offers it: a client that obeys a
// refusal never reports its size or a resize again.
bool TheyMay(std::uint8_t option) { return option == kSuppressGoAhead || option == kBinary || option == kWindowSize; }

// The first byte at or after from that is the one sought, or end.
const char* FindByte(const char* from, const char* end, int byte) {
  const void* hit = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

void Put(std::string& out, std::uint8_t command, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(command);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetStage::Opening() {
  std::string out;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    if (ours_[option] != Side::kNo) continue;
    ours_[option] = Side::kWantYes;
    Put(out, kWill, option);
  }
  for (std::uint8_t option : {kSuppressGoAhead, kBinary, kWindowSize}) {
    if (theirs_[option] != Side::kNo) continue;
    theirs_[option] = Side::kWantYes;
    Put(out, kDo, option);
  }
  return out;
}

// Each side moves only on a real change and answers only then, so two ends that both insist
// cannot bounce the same request back and forth.
void TelnetStage::Command(std::uint8_t command, std::uint8_t option, std::string& replies) {
  const bool asks_on = command == kDo || command == kWill;
  const bool about_us = command == kDo || command == kDont;
  Side& side = about_us ? ours_[option] : theirs_[option];
  const bool allowed = about_us ? WeDo(option) : TheyMay(option);
  const std::uint8_t yes = about_us ? kWill : kDo, no = about_us ? kWont : kDont;
  switch (side) {
    case Side::kNo:
      if (!asks_on) break;
      if (allowed) side = Side::kYes;
      Put(replies, allowed ? yes : no, option);
      break;
    case Side::kYes:
      if (asks_on) break;
      side = Side::kNo;
      Put(replies, no, option);
      break;
    case Side::kWantYes:  // the answer to our own request
      side = asks_on ? Side::kYes : Side::kNo;
      break;
    case Side::kWantNo:
      side = Side::kNo;
      break;
  }
}

TelnetParser::Event TelnetParser::Feed(std::uint8_t b) {
  switch (state_) {
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
        return {};
      }
      return {Kind::kData, b};
    case State::kIac:
      state_ = State::kData;
      if (b == kIac) return {Kind::kData, b};
      if (b == kWill || b == kWont || b == kDo || b == kDont) {
        command_ = b;
        state_ = State::kCommand;
        return {};
      }
      if (b == kSb) {
        sub_.clear();
        state_ = State::kSub;
        return {};
      }
      // No telnet command starts below SE: a plain 0xFF came before this byte.
      return {b < kSe ? Kind::kStray : Kind::kCommand, b};
    case State::kCommand:
      state_ = State::kData;
      return {Kind::kOption, command_, b};
    case State::kSub:
      if (b == kIac)
        state_ = State::kSubIac;
      else if (sub_.size() < kSubLimit)
        sub_ += static_cast<char>(b);
      return {};
    case State::kSubIac:
      if (b == kSe) {
        state_ = State::kData;
        return {Kind::kSubnegotiation};
      }
      if (b == kIac) {
        if (sub_.size() < kSubLimit) sub_ += static_cast<char>(b);
        state_ = State::kSub;
        return {};
      }
      // A client that never closed its subnegotiation: drop it and take this as a command.
      sub_.clear();
      state_ = State::kIac;
      return Feed(b);
  }
  return {};
}

void TelnetParser::Reset() {
  state_ = State::kData;
  sub_.clear();
}

std::optional<std::pair<int, int>> WindowSizeIn(const std::string& sub) {
  if (sub.size() < 5 || static_cast<std::uint8_t>(sub[0]) != kWindowSize) return std::nullopt;
  auto at = [&sub](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub[i])); };
  return std::pair{at(1) * 256 + at(2), at(3) * 256 + at(4)};
}

void TelnetStage::SubnegotiationEnd(const std::string& sub) {
  if (const auto size = WindowSizeIn(sub)) {
    std::tie(width_, height_) = *size;
  } else if (sub.size() >= 2 && static_cast<std::uint8_t>(sub[0]) == kTerminalType && sub[1] == 0) {
    terminal_type_ = sub.substr(2);
  }
}

void TelnetStage::Receive(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    const TelnetParser::Event event = parser_.Feed(static_cast<std::uint8_t>(c));
    switch (event.kind) {
      case TelnetParser::Kind::kData:
        if (after_cr_ && (event.byte == 0 || event.byte == '\n')) {
          after_cr_ = false;  // CR NUL and CR LF are one Enter
        } else {
          data += static_cast<char>(event.byte);
          after_cr_ = event.byte == '\r';
        }
        break;
      case TelnetParser::Kind::kOption:
        Command(event.byte, event.option, replies);
        break;
      case TelnetParser::Kind::kSubnegotiation:
        SubnegotiationEnd(parser_.Sub());
        break;
      // NOP, data mark, break, go-ahead and the editing commands mean nothing to a door, nor does
      // a 0xFF that starts none.
      case TelnetParser::Kind::kCommand:
      case TelnetParser::Kind::kStray:
      case TelnetParser::Kind::kNone:
        break;
    }
  }
}

bool TelnetStage::PassesUnchanged(std::string_view data) const {
  // An empty view may have no data at all, and memchr must never be given a null pointer.
  if (data.empty()) return true;
  const char* const end = data.data() + data.size();
  if (FindByte(data.data(), end, kIac) != end) return false;
  if (ours_[kBinary] == Side::kYes) return true;
  // Text with CR LF line ends is common in screen files, and goes as it is.
  for (const char* cr = FindByte(data.data(), end, '\r'); cr != end; cr = FindByte(cr + 1, end, '\r'))
    if (cr + 1 == end || cr[1] != '\n') return false;
  return true;
}

std::string TelnetStage::Escape(std::string_view data) const {
  std::string out;
  EscapeOnto(data, out);
  return out;
}

void TelnetStage::EscapeOnto(std::string_view data, std::string& out) const {
  const bool binary = ours_[kBinary] == Side::kYes;
  if (data.empty()) return;
  out.reserve(out.size() + data.size() + data.size() / 16);
  // Whole spans between the bytes that need framing are copied at once: a screen is mostly text.
  const char* at = data.data();
  const char* const end = at + data.size();
  const char* next_iac = FindByte(at, end, kIac);
  const char* next_cr = binary ? end : FindByte(at, end, '\r');
  while (at < end) {
    const char* stop = std::min(next_iac, next_cr);
    out.append(at, stop);
    if (stop == end) break;
    out += *stop;
    if (stop == next_iac) {
      out += *stop;
      next_iac = FindByte(stop + 1, end, kIac);
    } else {
      // A CR not followed by LF is sent as CR NUL, so the client does not take the next byte with it.
      if (stop + 1 == end || stop[1] != '\n') out += '\0';
      next_cr = FindByte(stop + 1, end, '\r');
    }
    at = stop + 1;
  }
}

}  // namespace tessera::platform
