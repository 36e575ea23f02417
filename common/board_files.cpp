#include "common/board_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
  const auto slash = lexical.find_last_of('/');
  const std::string dir = lexical.substr(0, slash == 0 ? 1 : slash);
  const std::string name = lexical.substr(slash + 1);
  const std::string real_dir = RealPathOf(dir);
  const std::string base = real_dir.empty() ? dir : real_dir;
  return base == "/" ? "/" + name : base + "/" + name;
}

}  // namespace

bool NameTheSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string na = ResolvePath(a);
  const std::string nb = ResolvePath(b);
  struct stat sa {}, sb {};
  const bool a_there = ::stat(na.c_str(), &sa) == 0;
  const bool b_there = ::stat(nb.c_str(), &sb) == 0;
  if (a_there && b_there) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && S_ISREG(sa.st_mode);
  }
  // One of them is yet to be created (or both): it is created under its name
  // as spelt, which DOS would find for the other spelling as well.
  return EqualIgnoringAsciiCase(WhereItWouldBe(na), WhereItWouldBe(nb));
}

Status CheckDisplayFileNames(const ConfigRecord& cfg, const std::string& home_directory,
                             const std::string& config_path) {
  struct Other {
    std::string what;
    std::string name;
  };
  const std::vector<Other> others{
      {"the data file", BulletinDataPath(home_directory, cfg)},
      {"the configuration", config_path},
      {"the header template", cfg.AnsiInputFile},
  };
  struct Output {
    std::string what;
    const std::string& name;
  };
  const Output outputs[] = {{"the ANSI display file", cfg.AnsiOutputFile},
                            {"the plain-text display file", cfg.AsciiOutputFile}};
  for (const Output& out : outputs) {
    if (out.name.empty()) continue;
    for (const Other& other : others) {
      if (NameTheSameFile(out.name, other.name)) {
        return Status::Error(dos_error::kAccessDenied, out.name, "is " + other.what + " " + other.name);
      }
    }
  }
  if (NameTheSameFile(cfg.AnsiOutputFile, cfg.AsciiOutputFile)) {
    return Status::Error(dos_error::kAccessDenied, cfg.AsciiOutputFile,
                         "is " + std::string(outputs[0].what) + " " + cfg.AnsiOutputFile);
  }
  return Status::Ok();
}

}  // namespace tkw
