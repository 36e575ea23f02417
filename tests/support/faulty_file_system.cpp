#include "tests/support/faulty_file_system.h"

#include <utility>

namespace tkw {
namespace {

class FaultyFile : public FileWrapper {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> base, std::string path)
      : FileWrapper(std::move(base)), fs_(fs), path_(std::move(path)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    Status s = fs_.Step(path_, "read");
    return s.ok() ? FileWrapper::Read(buf, n, got) : s;
  }
  Status ReadAt(std::uint64_t offset, void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    Status s = fs_.Step(path_, "read");
    return s.ok() ? FileWrapper::ReadAt(offset, buf, n, got) : s;
  }
  Status Write(const void* buf, std::size_t n) override {
    bool first = false;
    Status s = fs_.Step(path_, "write", &first);
    if (!s.ok() && first && fs_.short_write() && n > 1) static_cast<void>(FileWrapper::Write(buf, n / 2));
    return s.ok() ? FileWrapper::Write(buf, n) : s;
  }
  Status Seek(std::uint64_t offset) override {
    Status s = fs_.Step(path_, "seek");
    return s.ok() ? FileWrapper::Seek(offset) : s;
  }
  Status Size(std::uint64_t* size) override {
    Status s = fs_.Step(path_, "size");
    return s.ok() ? FileWrapper::Size(size) : s;
  }
  Status Truncate(std::uint64_t size) override {
    Status s = fs_.Step(path_, "truncate");
    return s.ok() ? FileWrapper::Truncate(size) : s;
  }
  Status Sync() override {
    Status s = fs_.Step(path_, "sync");
    return s.ok() ? FileWrapper::Sync() : s;
  }
  Status Lock(LockKind kind, std::chrono::steady_clock::time_point until, bool* locked) override {
    *locked = false;
    Status s = fs_.Step(path_, "lock");
    return s.ok() ? FileWrapper::Lock(kind, until, locked) : s;
  }
  Status StillAt(const std::string& path, bool* same) override {
    Status s = fs_.Step(path_, "stat");
    return s.ok() ? FileWrapper::StillAt(path, same) : s;
  }
  Status Close() override {
    Status s = fs_.Step(path_, "close");
    // The descriptor goes either way, as after a failed close(2).
    Status closed = FileWrapper::Close();
    return s.ok() ? closed : s;
  }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
};

}  // namespace

Status FaultyFileSystem::Step(const std::string& path, const char* what, bool* first) {
  ++count_;
  if (first != nullptr) *first = count_ == fail_at_;
  if (fail_at_ > 0 && (count_ == fail_at_ || (crash_ && count_ > fail_at_))) {
    failed_ = true;
    return Status::Error(dos_error::kHardwareFailure, path, std::string("injected failure of ") + what);
  }
  return Status::Ok();
}

Status FaultyFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  Status s = Step(path, "open");
  if (!s.ok()) return s;
  std::unique_ptr<File> base;
  s = FileSystemWrapper::Open(path, mode, &base);
  if (!s.ok()) return s;
  *file = std::make_unique<FaultyFile>(*this, std::move(base), path);
  return Status::Ok();
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  Status s = Step(to, "rename");
  return s.ok() ? FileSystemWrapper::Rename(from, to) : s;
}

Status FaultyFileSystem::Unlink(const std::string& path) {
  Status s = Step(path, "unlink");
  return s.ok() ? FileSystemWrapper::Unlink(path) : s;
}

Status FaultyFileSystem::SyncDirectoryOf(const std::string& path) {
  Status s = Step(path, "directory sync");
  return s.ok() ? FileSystemWrapper::SyncDirectoryOf(path) : s;
}

Status FaultyFileSystem::SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) {
  Status s = Step(path, "set owner");
  return s.ok() ? FileSystemWrapper::SetOwner(path, owner, group) : s;
}

Status FaultyFileSystem::SetMode(const std::string& path, std::uint32_t mode) {
  Status s = Step(path, "set mode");
  return s.ok() ? FileSystemWrapper::SetMode(path, mode) : s;
}

}  // namespace tkw
