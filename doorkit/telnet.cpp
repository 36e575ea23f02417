#include "doorkit/telnet.h"

#include <algorithm>

namespace tkw::doorkit {
namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kNaws = 31;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kIs = 0;
}  // namespace

void TelnetInputFilter::Data(char ch, std::string* out) {
  const uint8_t b = static_cast<uint8_t>(ch);
  if (state_ == State::kCr) {
    state_ = State::kData;
    if (b == '\n' || b == 0) return;  // the rest of a telnet line end
  }
  if (b == kIac) {
    state_ = State::kIac;
    return;
  }
  out->push_back(ch);
  if (b == '\r') state_ = State::kCr;
}

void TelnetInputFilter::Expire(int64_t now_ms, std::string* out) {
  if (now_ms - since_ms_ < kPendingLimitMs) return;
  if (state_ == State::kIac) {
    out->push_back(static_cast<char>(kIac));
    state_ = State::kData;
  } else if (state_ == State::kOption || state_ == State::kSub || state_ == State::kSubIac) {
    state_ = State::kData;
  }
}

void TelnetInputFilter::Filter(std::string_view in, std::string* out, int64_t now_ms) {
  if (!in.empty()) Expire(now_ms, out);
  for (char ch : in) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kData:
      case State::kCr:
        Data(ch, out);
        if (state_ == State::kIac) since_ms_ = now_ms;
        break;
      case State::kIac:
        if (b == kIac) {
          out->push_back(ch);
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
          sub_bytes_ = 0;
          sub_kept_ = 0;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
          verb_ = b;
        } else if (b >= kSe) {
          state_ = State::kData;  // a two-byte command (NOP, AYT, GA, ...)
        } else {
          // No command: the 255 was typed, and so was this byte.
          out->push_back(static_cast<char>(kIac));
          state_ = State::kData;
          Data(ch, out);
          if (state_ == State::kIac) since_ms_ = now_ms;
        }
        break;
      case State::kOption:
        state_ = State::kData;
        if (verb_ == kWill && b == kTerminalType) terminal_type_offered_ = true;
        break;
      case State::kSub:
      case State::kSubIac:
        if (++sub_bytes_ > kSubnegotiationLimit) {
          // Never ended: what came is dropped, and this byte is read anew.
          state_ = State::kData;
          Data(ch, out);
          if (state_ == State::kIac) since_ms_ = now_ms;
        } else if (state_ == State::kSubIac) {
          if (b == kSe) {
            state_ = State::kData;
            SubnegotiationEnded();
          } else {
            state_ = State::kSub;
            if (b == kIac && sub_kept_ < sizeof sub_) sub_[sub_kept_++] = b;
          }
        } else if (b == kIac) {
          state_ = State::kSubIac;
        } else if (sub_kept_ < sizeof sub_) {
          sub_[sub_kept_++] = b;
        }
        break;
    }
  }
}

void TelnetInputFilter::SubnegotiationEnded() {
  if (sub_kept_ == 5 && sub_[0] == kNaws) {
    naws_columns_ = sub_[1] << 8 | sub_[2];
    naws_rows_ = sub_[3] << 8 | sub_[4];
  } else if (sub_kept_ >= 3 && sub_[0] == kTerminalType && sub_[1] == kIs && sub_bytes_ == sub_kept_ + 2) {
    // A name is printable ASCII; anything else is no name to go by.
    std::string name(reinterpret_cast<const char*>(sub_ + 2), sub_kept_ - 2);
    if (std::all_of(name.begin(), name.end(), [](char c) { return c > 32 && c < 127; })) terminal_type_ = name;
  }
}

bool TelnetInputFilter::WindowSize(int* columns, int* rows) const {
  if (naws_columns_ == 0 || naws_rows_ == 0) return false;
  *columns = naws_columns_;
  *rows = naws_rows_;
  return true;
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
