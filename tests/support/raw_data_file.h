// A board's BULLETIN.TKW read back whole from its bytes, record by record
// at the documented offsets (RecordAt, tests/support/data_file.h), never
// through the programs' own decoder: what a test checks through it is what
// another program reading the file would see.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "tests/support/data_file.h"

namespace tkw::testing {

// The bulletins in record order (record 1 first); *count is the header's,
// or -1 (and a failure) when the bytes are not whole records.
inline std::vector<BulletinRecord> ReadDataFile(const std::string& bytes, int* count) {
  using data_file_layout::kRecord;
  std::vector<BulletinRecord> out;
  *count = -1;
  if (bytes.size() < kRecord || bytes.size() % kRecord != 0) {
    ADD_FAILURE() << "a data file of " << bytes.size() << " bytes is not whole records";
    return out;
  }
  *count = data_file_layout::GetU16(bytes, 1);
  for (std::size_t n = 1; n < bytes.size() / kRecord; ++n) out.push_back(RecordAt(bytes, static_cast<int>(n)));
  return out;
}

}  // namespace tkw::testing
