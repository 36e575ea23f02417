// The telnet side of a DOOR32.SYS socket. The BBS has already negotiated the
// session; what reaches the door are the caller's key bytes with telnet
// commands mixed in, which must never be taken for keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tkw::doorkit {

// Drops telnet commands from the bytes a caller sends: IAC and its command
// (with the option byte of WILL, WONT, DO and DONT), subnegotiations up to
// IAC SE, and turns IAC IAC into the byte 255. The end of a line, CR LF or
// CR NUL in telnet, becomes the one key CR. The state carries across calls,
// so a command split between two reads is still recognised.
class TelnetInputFilter {
 public:
  void Filter(std::string_view in, std::string* out);

 private:
  enum class State : uint8_t { kData, kCr, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
};

// The bytes as sent on a telnet socket: every 255 doubled, so the caller's
// side shows the byte and does not take it for a command.
std::string TelnetEscapeOutput(std::string_view bytes);

}  // namespace tkw::doorkit
