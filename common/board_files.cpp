#include "common/board_files.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "common/filesystem.h"
#include "common/text.h"

namespace tkw {
namespace {

std::string RealPathOf(const std::string& native) {
  char buf[PATH_MAX];
  return ::realpath(native.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

// "a/./b/../c" as "a/c", made absolute from the current directory.
std::string LexicalAbsolute(const std::string& native) {
  std::string path = native;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The absolute path a name will have once it is created: its directory
// resolved through links where it exists, the last part as spelt.
std::string WhereItWouldBe(const std::string& native) {
  const std::string whole = RealPathOf(native);
  if (!whole.empty()) return whole;
  const std::string lexical = LexicalAbsolute(native);
  const std::string dir = NativeDirectoryOf(lexical);
  const std::string name = lexical.substr(lexical.find_last_of('/') + 1);
  const std::string real_dir = RealPathOf(dir);
  const std::string base = real_dir.empty() ? dir : real_dir;
  return base == "/" ? "/" + name : base + "/" + name;
}

// A name looked at once, so that comparing it with several others stats it
// once; where a missing one would be created is worked out when first asked.
class LookedAt {
 public:
  LookedAt(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {
    there_ = !name_.empty() && fs_.Stat(name_, &info_).ok() && info_.kind != FileKind::kMissing;
  }
  const std::string& name() const { return name_; }
  bool there() const { return there_; }
  const FileInfo& info() const { return info_; }
  const std::string& where() const {
    if (!where_known_) {
      where_ = WhereItWouldBe(fs_.Resolve(name_));
      where_known_ = true;
    }
    return where_;
  }

 private:
  FileSystem& fs_;
  std::string name_;
  bool there_ = false;
  FileInfo info_;
  mutable bool where_known_ = false;
  mutable std::string where_;
};

bool SameFile(const LookedAt& a, const LookedAt& b) {
  if (a.name().empty() || b.name().empty()) return false;
  if (a.there() && b.there()) {
    return a.info().device == b.info().device && a.info().inode == b.info().inode &&
           a.info().kind == FileKind::kRegular;
  }
  // One of them is yet to be created (or both): it is created under its name
  // as spelt, which DOS would find for the other spelling as well.
  return EqualIgnoringAsciiCase(a.where(), b.where());
}

}  // namespace

bool NameTheSameFile(FileSystem& fs, const std::string& a, const std::string& b) {
  return SameFile(LookedAt(fs, a), LookedAt(fs, b));
}

Status CheckDisplayFileNames(FileSystem& fs, const ConfigRecord& configured, const std::string& home_directory,
                             const std::string& config_path) {
  const ConfigRecord cfg = WithNamesFromHome(configured, home_directory);
  struct Named {
    std::string what;
    LookedAt file;
  };
  const Named others[] = {
      {"the data file", LookedAt(fs, BulletinDataPath(home_directory, cfg))},
      {"the configuration", LookedAt(fs, config_path)},
      {"the header template", LookedAt(fs, cfg.AnsiInputFile)},
  };
  const Named outputs[] = {{"the ANSI display file", LookedAt(fs, cfg.AnsiOutputFile)},
                           {"the plain-text display file", LookedAt(fs, cfg.AsciiOutputFile)}};
  for (const Named& out : outputs) {
    if (out.file.name().empty()) continue;
    for (const Named& other : others) {
      if (SameFile(out.file, other.file)) {
        return Status::Error(dos_error::kAccessDenied, out.file.name(),
                             "is " + other.what + " " + other.file.name());
      }
    }
  }
  if (SameFile(outputs[0].file, outputs[1].file)) {
    return Status::Error(dos_error::kAccessDenied, cfg.AsciiOutputFile,
                         "is " + outputs[0].what + " " + cfg.AnsiOutputFile);
  }
  return Status::Ok();
}

}  // namespace tkw
