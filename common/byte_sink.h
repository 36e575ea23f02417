// Where a stream of bytes goes when nothing needs to be read back or sought
// in it: a terminal, a console, the sysop's screen, a buffer in a test. A
// file that is written, synced and replaced is a File (filesystem.h); a
// sink only takes bytes.
#pragma once

#include <string>
#include <string_view>

#include "common/descriptor.h"

namespace tkw {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Sends the bytes; false when they did not all go (the receiver is gone
  // or refused them). What follows is the sender's to decide: a console
  // carries on, a display file's writer reports it.
  virtual bool Write(std::string_view bytes) = 0;
};

// Collects everything written, for tests and benchmarks.
class StringSink : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    data_.append(bytes);
    return true;
  }
  const std::string& data() const { return data_; }
  std::string Take() {
    std::string out;
    out.swap(data_);
    return out;
  }
  void Clear() { data_.clear(); }

 private:
  std::string data_;
};

// Writes to a file descriptor it does not own, every byte, again after
// signals and short writes, by the given rules (WriteAllToDescriptor).
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd, DescriptorWriteRules rules = {}) : fd_(fd), rules_(rules) {}
  bool Write(std::string_view bytes) override { return WriteAllToDescriptor(fd_, bytes, rules_) == 0; }

 private:
  int fd_;
  DescriptorWriteRules rules_;
};

}  // namespace tkw
