// Feeds arbitrary connection bytes to the telnet stage in pieces of arbitrary size and aborts
// when the pieces change the outcome, when data grows past its input, or when the stage answers
// more than once per command it was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/telnet.h"

// The tests reach the framework's internals.
using namespace tessera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::TelnetStage whole, cut;
  whole.Opening();
  cut.Opening();
  std::string whole_data, whole_replies, cut_data, cut_replies;
  whole.Receive(bytes, whole_data, whole_replies);
  for (std::size_t i = 0; i < bytes.size(); i += piece) cut.Receive(bytes.substr(i, piece), cut_data, cut_replies);

  if (whole_data != cut_data || whole_replies != cut_replies) std::abort();
  if (whole_data.size() > bytes.size()) std::abort();
  // Every reply is three bytes and answers a three-byte command.
  if (whole_replies.size() % 3 != 0 || whole_replies.size() > bytes.size()) std::abort();
  if (whole.Width() != cut.Width() || whole.Height() != cut.Height() || whole.TerminalType() != cut.TerminalType())
    std::abort();
  // What goes out again must keep every 0xFF doubled.
  const std::string out = whole.Escape(whole_data);
  std::size_t ff = 0;
  for (char c : out) ff += static_cast<unsigned char>(c) == 0xFF;
  std::size_t ff_in = 0;
  for (char c : whole_data) ff_in += static_cast<unsigned char>(c) == 0xFF;
  if (ff != 2 * ff_in) std::abort();
  return 0;
}
