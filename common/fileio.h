// The file layer under all three programs: DOS-style names on Linux, the DOS
// run-time error numbers, text files as DOS wrote them, and one report line
// for a failed file operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tkw {

// DOS run-time error numbers of failed file operations.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;   // also a short read
inline constexpr int kDiskWriteError = 101;  // also a short write, a full disk
inline constexpr int kFileNotOpen = 103;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kHardwareFailure = 162;  // EIO
inline constexpr int kInvalidNumericFormat = 106;  // a number field that is no number
}  // namespace dos_error

// What kind of failure a Status is: what a caller asks when it must act on
// one failure differently from the others. The DOS error number says the
// same to the sysop; the kind is for the code.
enum class StatusKind : std::uint8_t {
  kOk,
  kNotFound,      // no such file, or no such directory on its path (2, 3)
  kAccessDenied,  // there, but refused (5)
  kInvalidData,   // read, but not what the file should hold (106)
  kIoError,       // any other failed read, write, open or close
};

// The outcome of a file operation: ok, or a failure of some kind with a DOS
// error number, the file and the cause. Errors travel as values; each
// program's one fatal path turns a failed Status into its report line and
// exit code.
class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  // The kind follows from the DOS error number.
  static Status Error(int dos_code, std::string path, std::string cause);
  static Status Error(StatusKind kind, int dos_code, std::string path, std::string cause);
  // From errno after a failed system call on path: the errno mapped
  // (DosErrorFromErrno), nothing looked at. The real file system's own
  // calls report through StatusOfFailedCall, which can tell more.
  static Status FromErrno(int err, std::string path);

  bool ok() const { return code_ == 0; }
  StatusKind kind() const { return kind_; }
  // The DOS run-time error number; 0 when ok.
  int code() const { return code_; }
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }
  // The one-line report: "Runtime error <n>: <path>: <cause>".
  std::string Report() const;

 private:
  StatusKind kind_ = StatusKind::kOk;
  int code_ = 0;
  std::string path_;
  std::string cause_;
};

// The one place errno becomes a DOS run-time error number.
int DosErrorFromErrno(int err);
// The Status of a failed system call on path, as the real file system
// reports it: errno mapped as Status::FromErrno maps it, and a missing file
// (ENOENT) whose directory is missing too told apart as DOS told it, path
// not found (3), not file not found (2). Looks at the disk to tell.
Status StatusOfFailedCall(int err, std::string path);
// The kind of failure a DOS run-time error number stands for.
StatusKind KindOfDosError(int dos_code);

// Whether a DOS path names the DOS null device: a last part NUL in any
// letter case, with or without an extension or a colon, in any directory.
bool IsDosNullDevice(std::string_view dos_path);

// A DOS path as Linux opens it: every '\' becomes '/'; the DOS null device
// (IsDosNullDevice) is /dev/null. A leading drive ("C:") is kept as it is;
// such a path only exists when a directory of that name does.
std::string NativePath(const std::string& dos_path);

// The directory that holds a native path: "." for a bare name, "/" for a
// name in the root.
std::string NativeDirectoryOf(const std::string& native);

// The name to open for a DOS path: the path as given when it exists;
// otherwise each part matched ignoring ASCII letter case (an exact match
// first, else the first match in name order). Parts that match nothing keep
// their given spelling, so a new file is created under the name as given in
// the directory so found. Always returns a native path.
std::string ResolvePath(const std::string& dos_path);

// A native path from the root, for a message that says where a program
// looked: a relative name is taken from the current directory (where a
// BBS or cron started the program), "." and ".." parts are folded away.
// Looks at no file; a current directory that cannot be told leaves the
// path as it was.
std::string PathFromRoot(const std::string& dos_path);

}  // namespace tkw
