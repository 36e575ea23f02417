// The telnet side of a DOOR32.SYS socket. The BBS has already negotiated the
// session; what reaches the door are the caller's key bytes with telnet
// commands mixed in, which must never be taken for keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tkw::doorkit {

// Drops telnet commands from the bytes a caller sends: IAC and a command
// byte (240-254; WILL, WONT, DO and DONT with their option byte),
// subnegotiations up to IAC SE, and turns IAC IAC into the byte 255. IAC
// before any other byte is no command: the 255 is kept, and the byte after
// it too (a terminal that carries no telnet sends 255 as a key). The end of
// a line, CR LF or CR NUL in telnet, becomes the one key CR. The state
// carries across calls, so a command split between two reads is still
// recognised; but a subnegotiation that has not ended within
// kSubnegotiationLimit bytes or kPendingLimitMs is dropped and reading goes
// on, and an IAC that nothing followed within kPendingLimitMs is the byte
// 255 typed, so no stray byte can make the door deaf.
class TelnetInputFilter {
 public:
  static constexpr size_t kSubnegotiationLimit = 512;
  static constexpr int kPendingLimitMs = 500;

  // now_ms: a clock that never goes back.
  void Filter(std::string_view in, std::string* out, int64_t now_ms = 0);
  // Ends a command that has waited too long by now_ms (see above).
  void Expire(int64_t now_ms, std::string* out);
  // The window size of the client's latest NAWS report; false before one.
  bool WindowSize(int* columns, int* rows) const;
  // The terminal type of the client's latest report (IAC SB TERMINAL-TYPE
  // IS name IAC SE); empty before one.
  const std::string& TerminalType() const { return terminal_type_; }
  // True once after the client said IAC WILL TERMINAL-TYPE: the side that
  // asked for it may now ask for the name (kTelnetTerminalTypeSend).
  bool TakeTerminalTypeOffer() {
    const bool offered = terminal_type_offered_;
    terminal_type_offered_ = false;
    return offered;
  }

 private:
  void Data(char ch, std::string* out);
  void SubnegotiationEnded();
  enum class State : uint8_t { kData, kCr, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  int64_t since_ms_ = 0;  // when the pending command began
  uint8_t verb_ = 0;      // WILL, WONT, DO or DONT of a pending option
  size_t sub_bytes_ = 0;  // bytes of the subnegotiation so far
  // Its first bytes, IAC IAC as one: the option, and a terminal type's
  // IS and name of up to 40 characters.
  uint8_t sub_[42] = {};
  size_t sub_kept_ = 0;
  int naws_columns_ = 0;
  int naws_rows_ = 0;
  std::string terminal_type_;
  bool terminal_type_offered_ = false;
};

// What the door offers a telnet client that reaches it with no telnet server
// in between (a raw TCP connection): IAC WILL ECHO, IAC WILL SUPPRESS-GO-
// AHEAD. Without it the client stays in its line-by-line mode, echoes every
// key itself wherever its cursor stands and sends nothing before ENTER, so
// neither the editor's keys nor its screen would work. The client's answers
// are dropped by TelnetInputFilter like its other commands.
// IAC DO NAWS asks it to report its window's size, so a window that grows
// back to 80 x 25 can have its screen drawn again; IAC DO TERMINAL-TYPE
// for its terminal's name, which tells what its DEL key means.
inline constexpr std::string_view kTelnetCharacterModeOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f\xff\xfd\x18";
// IAC SB TERMINAL-TYPE SEND IAC SE: the question for the name, once the
// client has agreed to tell it.
inline constexpr std::string_view kTelnetTerminalTypeSend = "\xff\xfa\x18\x01\xff\xf0";

// The bytes as sent on a telnet socket: every 255 doubled, so the caller's
// side shows the byte and does not take it for a command.
std::string TelnetEscapeOutput(std::string_view bytes);

}  // namespace tkw::doorkit
