#include "doorkit/telnet.h"

namespace tkw::doorkit {
namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
}  // namespace

void TelnetInputFilter::Filter(std::string_view in, std::string* out) {
  for (char ch : in) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        if (b == '\n' || b == 0) break;  // the rest of a telnet line end
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          out->push_back(ch);
          if (b == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          out->push_back(ch);
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a two-byte command (NOP, AYT, GA, ...)
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        state_ = (b == kSe) ? State::kData : State::kSub;
        break;
    }
  }
}

std::string TelnetEscapeOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    out.push_back(ch);
    if (static_cast<uint8_t>(ch) == kIac) out.push_back(ch);
  }
  return out;
}

}  // namespace tkw::doorkit
