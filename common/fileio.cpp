#include "common/fileio.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/filesystem.h"
#include "common/text.h"

namespace tkw {

Status Status::Error(int dos_code, std::string path, std::string cause) {
  return Error(KindOfDosError(dos_code), dos_code, std::move(path), std::move(cause));
}

Status Status::Error(StatusKind kind, int dos_code, std::string path, std::string cause) {
  Status s;
  // A zero code would read as success; an error always carries a number,
  // and a kind other than ok.
  s.code_ = dos_code != 0 ? dos_code : dos_error::kHardwareFailure;
  s.kind_ = kind != StatusKind::kOk ? kind : KindOfDosError(s.code_);
  s.path_ = std::move(path);
  s.cause_ = std::move(cause);
  return s;
}

StatusKind KindOfDosError(int dos_code) {
  switch (dos_code) {
    case 0: return StatusKind::kOk;
    case dos_error::kFileNotFound:
    case dos_error::kPathNotFound: return StatusKind::kNotFound;
    case dos_error::kAccessDenied: return StatusKind::kAccessDenied;
    case dos_error::kInvalidNumericFormat: return StatusKind::kInvalidData;
    default: return StatusKind::kIoError;
  }
}

namespace {

// This file is the real file system's own name lookup and error translation,
// which the FileSystem seam is built on; so it looks at the disk itself.
bool DirectoryExists(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string NativeDirectoryOf(const std::string& native) {
  const auto slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

Status Status::FromErrno(int err, std::string path) {
  return Error(DosErrorFromErrno(err), std::move(path), std::strerror(err));
}

Status StatusOfFailedCall(int err, std::string path) {
  Status mapped = Status::FromErrno(err, path);
  // DOS told a missing file from a missing directory; Linux says ENOENT for
  // both, so look whether the directory is there.
  if (mapped.code() == dos_error::kFileNotFound && !path.empty() &&
      !DirectoryExists(NativeDirectoryOf(ResolvePath(path)))) {
    return Status::Error(dos_error::kPathNotFound, std::move(path), mapped.cause());
  }
  return mapped;
}

std::string Status::Report() const {
  std::string line = "Runtime error " + std::to_string(code_);
  if (!path_.empty()) line += ": " + path_;
  if (!cause_.empty()) line += ": " + cause_;
  return line;
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case EXDEV:
      return dos_error::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
      return dos_error::kDiskWriteError;
    case EBADF:
      return dos_error::kFileNotOpen;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case ESTALE:
      return dos_error::kDriveNotReady;
    case EIO:
    default:
      return dos_error::kHardwareFailure;
  }
}

bool IsDosNullDevice(std::string_view dos_path) {
  const auto slash = dos_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
  // DOS took the device for any extension ("NUL.ANS") and with its colon.
  name = name.substr(0, name.find('.'));
  if (name.ends_with(':')) name.remove_suffix(1);
  return EqualIgnoringAsciiCase(name, "NUL");
}

std::string NativePath(const std::string& dos_path) {
  // The sysop's way of switching an output off on DOS; on Linux the name
  // would make a file of that name instead.
  if (IsDosNullDevice(dos_path)) return "/dev/null";
  std::string p = dos_path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

namespace {

bool Exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// The entry of dir that matches name ignoring ASCII case, the first in name
// order; empty when none does.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const struct dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (EqualIgnoringAsciiCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string ResolvePath(const std::string& dos_path) {
  const std::string native = NativePath(dos_path);
  if (native.empty() || Exists(native)) return native;

  std::string result;       // what has been resolved so far, as it will be returned
  std::string dir_to_scan;  // the same, as a directory to read ("" = current)
  std::size_t pos = 0;
  if (native[0] == '/') {
    result = "/";
    dir_to_scan = "/";
    pos = 1;
  }
  bool matching = true;  // once a part is missing, the rest keeps its spelling
  while (pos <= native.size()) {
    std::size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    std::string part = native.substr(pos, slash - pos);
    const bool last = slash >= native.size();
    if (!part.empty()) {
      if (matching && part != "." && part != "..") {
        const std::string exact = result + part;
        if (!Exists(exact)) {
          const std::string found = MatchInDirectory(dir_to_scan, part);
          if (!found.empty()) {
            part = found;
          } else {
            matching = false;
          }
        }
      }
      result += part;
      if (!last) result += '/';
      dir_to_scan = result;
    } else if (!last && !result.empty() && result.back() != '/') {
      result += '/';
    }
    pos = slash + 1;
  }
  return result;
}

Status ReadWholeFile(FileSystem& fs, const std::string& dos_path, std::string* bytes) {
  std::unique_ptr<File> file;
  Status s = fs.Open(dos_path, OpenMode::kRead, &file);
  if (!s.ok()) return s;
  std::string out;
  s = file->ReadToEnd(&out);
  if (!s.ok()) return s;
  s = file->Close();
  if (!s.ok()) return s;
  *bytes = std::move(out);
  return Status::Ok();
}

Status ReadTextLines(FileSystem& fs, const std::string& dos_path, std::vector<std::string>* lines) {
  std::string bytes;
  Status s = ReadBoundedFile(fs, dos_path, kLargestListFile, "a drop file or list file", &bytes);
  if (!s.ok()) return s;
  *lines = TextLinesOf(bytes);
  return Status::Ok();
}

std::string PathFromRoot(const std::string& dos_path) {
  const std::string native = NativePath(dos_path);
  if (native.empty()) return native;
  std::error_code ec;
  const std::filesystem::path from_root = std::filesystem::absolute(native, ec);
  return ec ? native : from_root.lexically_normal().string();
}

}  // namespace tkw
