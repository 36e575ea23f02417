// A board's BULLETIN.TKW read straight from its bytes at the documented
// offsets, without the programs' decoder: what a test checks through it is
// what another program reading the file would see.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tkw::testing {

struct RawBulletin {
  std::string UserName, WhoFrom, WhoTo, Subject;
  std::uint16_t Expires = 0;
  std::uint16_t Created = 0;
  std::string Grid;  // 22 x 79 bytes

  // Text row r (1 to 22), its 79 bytes.
  std::string Row(int r) const { return Grid.substr(static_cast<std::size_t>((r - 1) * 79), 79); }
};

namespace raw_data_file {

constexpr std::size_t kRecord = 1897;

inline std::uint16_t U16(const std::string& b, std::size_t off) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[off]) |
                                    (static_cast<unsigned char>(b[off + 1]) << 8));
}

// A length byte, then the text: never more than the field holds.
inline std::string Str(const std::string& b, std::size_t off, std::size_t capacity) {
  const std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(b[off]), capacity);
  return b.substr(off + 1, len);
}

}  // namespace raw_data_file

// The bulletins in record order (record 1 first); count is the header's, or
// -1 (and a failure) when the bytes are not whole records.
inline std::vector<RawBulletin> ReadDataFile(const std::string& bytes, int* count) {
  using raw_data_file::kRecord;
  using raw_data_file::Str;
  using raw_data_file::U16;
  std::vector<RawBulletin> out;
  *count = -1;
  if (bytes.size() < kRecord || bytes.size() % kRecord != 0) {
    ADD_FAILURE() << "a data file of " << bytes.size() << " bytes is not whole records";
    return out;
  }
  *count = U16(bytes, 1);
  for (std::size_t off = kRecord; off + kRecord <= bytes.size(); off += kRecord) {
    const std::string rec = bytes.substr(off, kRecord);
    RawBulletin b;
    b.UserName = Str(rec, 1, 35);
    b.WhoFrom = Str(rec, 37, 35);
    b.WhoTo = Str(rec, 73, 35);
    b.Subject = Str(rec, 109, 45);
    b.Expires = U16(rec, 155);
    b.Created = U16(rec, 157);
    b.Grid = rec.substr(159, 22 * 79);
    out.push_back(b);
  }
  return out;
}

}  // namespace tkw::testing
