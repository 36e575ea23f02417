// The rollback journal of the bulletin data file: before a save overwrites
// any byte of the file, the old bytes of every place it will write, the
// file's old length and which file it is go into a file beside it, flushed
// to disk. Removing the journal is the save's commit. A journal found later
// means a save that never committed; putting its bytes back and cutting the
// file to its old length undoes whatever part of that save reached the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tkw {

struct JournalSegment {
  std::uint64_t offset = 0;
  std::string bytes;  // as they were before the save

  bool operator==(const JournalSegment&) const = default;
};

struct Journal {
  // The data file it was written for (FileInfo's device and inode): a
  // journal never touches another file that has taken that name since.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t length = 0;  // the data file's length before the save
  std::vector<JournalSegment> segments;

  bool operator==(const Journal&) const = default;
};

// The largest journal there is: a header and one record, with room to
// spare. Anything longer is no journal of ours and is not read further.
inline constexpr std::size_t kLargestJournal = 64 * 1024;

// A magic text, the fields little-endian, and a checksum over all of it.
std::string EncodeJournal(const Journal& j);
// False for anything that is not a whole journal: a journal whose writing
// was cut short (its save had not yet touched the data file), or bytes that
// never were one.
bool DecodeJournal(std::string_view bytes, Journal* j);

}  // namespace tkw
