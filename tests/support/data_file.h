// Data files laid out by hand, byte for byte, at the documented offsets,
// for the tests that build a board's BULLETIN.TKW or read one back: the
// header, then the records in order. Nothing here goes through the
// programs' own encoder or decoder, so a test that checks a program's file
// against these bytes checks the program's layout, not the layout against
// itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bulletins.h"

namespace tkw::testing {

namespace data_file_layout {

// Every record, the header too, is 1897 bytes.
constexpr std::size_t kRecord = 1897;

inline void PutU16(std::string& rec, std::size_t off, std::uint16_t v) {
  rec[off] = static_cast<char>(v & 0xFF);
  rec[off + 1] = static_cast<char>(v >> 8);
}

inline std::uint16_t GetU16(const std::string& rec, std::size_t off) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(rec[off]) |
                                    (static_cast<unsigned char>(rec[off + 1]) << 8));
}

// A string[cap]: its length byte, the text, zeros to the field's end.
inline void PutString(std::string& rec, std::size_t off, std::size_t cap, const std::string& text) {
  const std::size_t len = std::min(text.size(), cap);
  rec[off] = static_cast<char>(len);
  std::copy_n(text.begin(), len, rec.begin() + static_cast<std::ptrdiff_t>(off + 1));
}

// Never more than the field holds, whatever its length byte says.
inline std::string GetString(const std::string& rec, std::size_t off, std::size_t cap) {
  return rec.substr(off + 1, std::min<std::size_t>(static_cast<unsigned char>(rec[off]), cap));
}

}  // namespace data_file_layout

// Record 0: a reserved byte, the count (two bytes, low first), the rest
// unused.
inline std::string HeaderBytes(const BulletinFileHeader& h) {
  using namespace data_file_layout;
  std::string rec(kRecord, '\0');
  rec[0] = static_cast<char>(h.Reserved);
  PutU16(rec, 1, h.BulletinCount);
  std::copy(h.Unused.begin(), h.Unused.end(), rec.begin() + 3);
  return rec;
}

// A bulletin: a reserved byte; owner, sender and addressee as string[35]
// at 1, 37 and 73; the subject as string[45] at 109; expiry and creation
// day at 155 and 157; the 22 x 79 text from 159 to the end.
inline std::string RecordBytesOf(const BulletinRecord& r) {
  using namespace data_file_layout;
  std::string rec(kRecord, '\0');
  rec[0] = static_cast<char>(r.Reserved);
  PutString(rec, 1, 35, r.UserName);
  PutString(rec, 37, 35, r.WhoFrom);
  PutString(rec, 73, 35, r.WhoTo);
  PutString(rec, 109, 45, r.Subject);
  PutU16(rec, 155, r.Expires);
  PutU16(rec, 157, r.Created);
  std::copy(r.TextGrid.Cells.begin(), r.TextGrid.Cells.end(), rec.begin() + 159);
  return rec;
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

// Record n of a data file's bytes (0 is the header's place), read at the
// same offsets.
inline BulletinRecord RecordAt(const std::string& file, int n) {
  using namespace data_file_layout;
  std::string rec = file.substr(std::min(file.size(), static_cast<std::size_t>(n) * kRecord), kRecord);
  rec.resize(kRecord, '\0');  // a file cut short reads as zeros past its end
  BulletinRecord r;
  r.Reserved = static_cast<std::uint8_t>(rec[0]);
  r.UserName = GetString(rec, 1, 35);
  r.WhoFrom = GetString(rec, 37, 35);
  r.WhoTo = GetString(rec, 73, 35);
  r.Subject = GetString(rec, 109, 45);
  r.Expires = GetU16(rec, 155);
  r.Created = GetU16(rec, 157);
  std::copy_n(rec.begin() + 159, r.TextGrid.Cells.size(), r.TextGrid.Cells.begin());
  return r;
}

}  // namespace tkw::testing
