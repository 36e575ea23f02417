// Field encoders of the shared records: little-endian integers, booleans and
// length-prefixed strings, each at an offset from records.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tkw::codec {

inline void PutU16(std::span<std::uint8_t> rec, std::size_t off, std::uint16_t v) {
  rec[off] = static_cast<std::uint8_t>(v & 0xFF);
  rec[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint16_t GetU16(std::span<const std::uint8_t> rec, std::size_t off) {
  return static_cast<std::uint16_t>(rec[off] | (rec[off + 1] << 8));
}

inline void PutBool(std::span<std::uint8_t> rec, std::size_t off, bool v) { rec[off] = v ? 1 : 0; }
inline bool GetBool(std::span<const std::uint8_t> rec, std::size_t off) { return rec[off] != 0; }

// Text longer than the capacity is cut at it; the bytes behind the text are
// written as zeros.
inline void PutString(std::span<std::uint8_t> rec, std::size_t off, std::size_t cap, std::string_view s) {
  const std::size_t len = std::min(s.size(), cap);
  rec[off] = static_cast<std::uint8_t>(len);
  for (std::size_t i = 0; i < cap; ++i) {
    rec[off + 1 + i] = i < len ? static_cast<std::uint8_t>(s[i]) : 0;
  }
}

// A length byte beyond the capacity cannot be trusted: the text is read up to
// the capacity and no further.
inline std::string GetString(std::span<const std::uint8_t> rec, std::size_t off, std::size_t cap) {
  const std::size_t len = std::min<std::size_t>(rec[off], cap);
  return std::string(reinterpret_cast<const char*>(rec.data() + off + 1), len);
}

inline std::string_view ViewString(std::span<const std::uint8_t> rec, std::size_t off, std::size_t cap) {
  const std::size_t len = std::min<std::size_t>(rec[off], cap);
  return std::string_view(reinterpret_cast<const char*>(rec.data() + off + 1), len);
}

inline void AssignString(std::span<const std::uint8_t> rec, std::size_t off, std::size_t cap, std::string* out) {
  const std::size_t len = std::min<std::size_t>(rec[off], cap);
  out->assign(reinterpret_cast<const char*>(rec.data() + off + 1), len);
}

}  // namespace tkw::codec
