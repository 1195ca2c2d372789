// The telnet protocol on a connection the door is handed: what arrives is split into the
// caller's data and the replies the door owes the client; what goes out is escaped. No I/O here,
// so the kit decides when bytes move and a fuzzer can drive every state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessera::platform {

namespace telnet {
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                              kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                              kWindowSize = 31;
}  // namespace telnet

// The telnet protocol's framing, one byte at a time: data, a command, a subnegotiation. What is
// done with each is left to the one that feeds it: the line's telnet stage answers the client, the
// key decoder only keeps a relayed stream's commands out of the keys.
class TelnetParser {
 public:
  enum class Kind : std::uint8_t {
    kNone,            // the byte belongs to a command not finished yet
    kData,            // `byte` is the caller's (a doubled 0xFF is one 0xFF)
    kOption,          // WILL, WONT, DO or DONT (`byte`) about `option`
    kCommand,         // one of the two-byte commands (NOP, break, are you there, ...) in `byte`
    kSubnegotiation,  // a subnegotiation closed: Sub() holds it, its option first
    kStray,           // 0xFF and then `byte`, which starts no command
  };
  struct Event {
    Kind kind = Kind::kNone;
    std::uint8_t byte = 0, option = 0;
  };

  Event Feed(std::uint8_t byte);
  // The last subnegotiation, cut at a length longer than any the door reads.
  const std::string& Sub() const { return sub_; }
  // True while a command is begun and not finished.
  bool InCommand() const { return state_ != State::kData; }
  void Reset();

 private:
  enum class State : std::uint8_t { kData, kIac, kCommand, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t command_ = 0;
  std::string sub_;
};

// The window size (width, height) a closed subnegotiation reports; none when it is another.
std::optional<std::pair<int, int>> WindowSizeIn(const std::string& sub);

class TelnetStage {
 public:
  // The door's own requests, sent once when the connection is taken over: the door echoes, no
  // go-ahead either way, 8-bit data both ways so that CP437 bytes pass unchanged, and the
  // client's window size (clients report it only when asked).
  std::string Opening();

  // Takes bytes as they came off the connection, in pieces of any size: the caller's data is
  // appended to `data`, the answers to the client's commands to `replies`.
  void Receive(std::string_view bytes, std::string& data, std::string& replies);

  // The caller's data made ready for the connection: 0xFF doubled, and a CR not followed by LF
  // sent as CR NUL unless the client takes binary data from the door.
  std::string Escape(std::string_view data) const;
  // The same, added to the end of out.
  void EscapeOnto(std::string_view data, std::string& out) const;
  // True when Escape would give data back as it is: a screen without a 0xFF (or a lone CR, to a
  // client that does not take binary data) can go to the connection from where it lies.
  bool PassesUnchanged(std::string_view data) const;

  // What the client last reported, 0 and "" until it does: each window report replaces the last.
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& TerminalType() const { return terminal_type_; }

 private:
  // One side of one option, as RFC 1143 tracks it so that nothing is ever answered twice.
  enum class Side : std::uint8_t { kNo, kYes, kWantYes, kWantNo };

  void Command(std::uint8_t command, std::uint8_t option, std::string& replies);
  void SubnegotiationEnd(const std::string& sub);

  TelnetParser parser_;
  bool after_cr_ = false;  // the last data byte was CR: a NUL or LF after it is part of the Enter
  std::array<Side, 256> ours_{};    // WILL / WONT: what the door does
  std::array<Side, 256> theirs_{};  // DO / DONT: what the client does
  int width_ = 0, height_ = 0;
  std::string terminal_type_;
};

}  // namespace tessera::platform
