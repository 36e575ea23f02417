// Data files laid out by hand, byte for byte, for the tests that build a
// board's BULLETIN.TKW or read one back: the header, then the records in
// order, each encoded field by field as the programs do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/bulletins.h"

namespace tkw::testing {

inline std::string HeaderBytes(const BulletinFileHeader& h) {
  RecordBytes b{};
  EncodeBulletinHeader(h, b);
  return std::string(b.begin(), b.end());
}

inline std::string RecordBytesOf(const BulletinRecord& r) {
  RecordBytes b{};
  EncodeBulletinRecord(r, b);
  return std::string(b.begin(), b.end());
}

// The header as given (its count too, so a test can make it disagree),
// then the records.
inline std::string DataFile(const BulletinFileHeader& h, const std::vector<BulletinRecord>& records) {
  std::string bytes = HeaderBytes(h);
  for (const BulletinRecord& r : records) bytes += RecordBytesOf(r);
  return bytes;
}

// A sound data file: its count is the number of records.
inline std::string DataFileOf(const std::vector<BulletinRecord>& records) {
  BulletinFileHeader h;
  h.BulletinCount = static_cast<std::uint16_t>(records.size());
  return DataFile(h, records);
}

// A bulletin as a caller stored it, owner and sender the same, its text
// blank.
inline BulletinRecord StoredBulletin(const std::string& owner, const std::string& subject,
                                     std::uint16_t expires = 65000) {
  BulletinRecord b = NewBulletinRecord();
  b.UserName = owner;
  b.WhoFrom = owner;
  b.WhoTo = "Everyone";
  b.Subject = subject;
  b.Created = 46000;
  b.Expires = expires;
  return b;
}

// Record n of a data file's bytes (0 is the header's place).
inline BulletinRecord RecordAt(const std::string& file, int n) {
  RecordBytes bytes{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(n) * layout::kBulletinRecordSize, bytes.size(),
              reinterpret_cast<char*>(bytes.data()));
  BulletinRecord r;
  DecodeBulletinRecord(bytes, &r);
  return r;
}

}  // namespace tkw::testing
