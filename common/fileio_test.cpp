#include "common/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/filesystem.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

TEST(DosErrorFromErrno, MapsEveryKnownCause) {
  struct Case {
    int err;
    int dos;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},  {ENFILE, 4},    {EACCES, 5},   {EPERM, 5},
      {EROFS, 5},    {EISDIR, 5},   {EEXIST, 5},  {ENOSPC, 101},  {EDQUOT, 101}, {EFBIG, 101},
      {EBADF, 103},  {ENXIO, 152},  {ENODEV, 152}, {EIO, 162},    {EINVAL, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
}

TEST(Status, ReportNamesNumberFileAndCause) {
  EXPECT_TRUE(Status::Ok().ok());
  const Status s = Status::Error(101, "WELCOME1.ANS", "No space left on device");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), 101);
  EXPECT_EQ(s.Report(), "Runtime error 101: WELCOME1.ANS: No space left on device");
  // An error can never be mistaken for success.
  EXPECT_FALSE(Status::Error(0, "x", "y").ok());
}

TEST(Status, KindFollowsTheDosNumberUnlessGiven) {
  const struct {
    int code;
    StatusKind kind;
  } cases[] = {
      {2, StatusKind::kNotFound},      {3, StatusKind::kNotFound},     {5, StatusKind::kAccessDenied},
      {106, StatusKind::kInvalidData}, {100, StatusKind::kIoError},    {101, StatusKind::kIoError},
      {4, StatusKind::kIoError},       {162, StatusKind::kIoError},    {255, StatusKind::kIoError},
  };
  for (const auto& c : cases) {
    const Status s = Status::Error(c.code, "F", "why");
    EXPECT_EQ(s.kind(), c.kind) << c.code;
    EXPECT_EQ(s.code(), c.code);
  }
  EXPECT_EQ(Status::Ok().kind(), StatusKind::kOk);
  // A given kind keeps the DOS number beside it, which stays the report's.
  const Status t = Status::Error(StatusKind::kInvalidData, 2, "EXHEADER.ANS", "gone");
  EXPECT_EQ(t.kind(), StatusKind::kInvalidData);
  EXPECT_EQ(t.code(), 2);
  EXPECT_EQ(t.Report(), "Runtime error 2: EXHEADER.ANS: gone");
  // No failure reads as success, whatever it is given.
  const Status z = Status::Error(StatusKind::kOk, 0, "F", "why");
  EXPECT_FALSE(z.ok());
  EXPECT_NE(z.kind(), StatusKind::kOk);
}

// The real file system's report tells a missing file from a missing
// directory by looking; mapping an errno alone looks at nothing.
TEST(Status, FailedCallTellsMissingFileFromMissingDirectory) {
  ScratchDir dir;
  EXPECT_EQ(StatusOfFailedCall(ENOENT, dir / "NOFILE.TKW").code(), 2);
  EXPECT_EQ(StatusOfFailedCall(ENOENT, dir / "NODIR/NOFILE.TKW").code(), 3);
  EXPECT_EQ(Status::FromErrno(ENOENT, dir / "NODIR/NOFILE.TKW").code(), 2);
}

TEST(NativeDirectoryOf, BareNamesRootAndNestedPaths) {
  EXPECT_EQ(NativeDirectoryOf("CONFIG.TKW"), ".");
  EXPECT_EQ(NativeDirectoryOf("/CONFIG.TKW"), "/");
  EXPECT_EQ(NativeDirectoryOf("/srv/bbs/CONFIG.TKW"), "/srv/bbs");
  EXPECT_EQ(NativeDirectoryOf("bbs/CONFIG.TKW"), "bbs");
}

TEST(NativePath, BackslashesBecomeSlashes) {
  EXPECT_EQ(NativePath("C:\\BBS\\CONFIG.TKW"), "C:/BBS/CONFIG.TKW");
  EXPECT_EQ(NativePath("/srv/bbs\\x.tkw"), "/srv/bbs/x.tkw");
  EXPECT_EQ(NativePath("PLAIN"), "PLAIN");
}

TEST(NativePath, TheDosNullDeviceIsDevNull) {
  for (const char* name : {"NUL", "nul", "Nul.ans", "NUL.TXT", "C:\\RA\\NUL", "/srv/bbs/nul.asc", "NUL:",
                           "display/NUL.a.b"}) {
    EXPECT_EQ(NativePath(name), "/dev/null") << name;
    EXPECT_EQ(ResolvePath(name), "/dev/null") << name;
  }
  for (const char* name : {"NULL", "NUL1", "ANUL", "NUL/WELCOME1.ANS", ".NUL", "", "/srv/nul.d/x"}) {
    EXPECT_NE(NativePath(name), "/dev/null") << name;
  }
}

TEST(ResolvePath, FindsNamesIgnoringCaseAsDosWould) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "Bbs/Node1");
  WriteBytes(dir / "Bbs/Node1/door.sys", "x");
  WriteBytes(dir / "Bbs/DORINFO1.DEF", "y");
  WriteBytes(dir / "Bbs/Exact.Ans", "exact");
  WriteBytes(dir / "Bbs/EXACT.ANS", "upper");

  struct Case {
    std::string given;
    std::string expected;
  } cases[] = {
      {dir / "Bbs/Node1/door.sys", dir / "Bbs/Node1/door.sys"},         // as given
      {dir / "BBS\\NODE1\\DOOR.SYS", dir / "Bbs/Node1/door.sys"},       // every part, either separator
      {dir / "bbs/dorinfo1.def", dir / "Bbs/DORINFO1.DEF"},
      {dir / "BBS/exact.ans", dir / "Bbs/EXACT.ANS"},                   // the first in name order
      {dir / "Bbs/Exact.Ans", dir / "Bbs/Exact.Ans"},                   // the exact one first
      {dir / "BBS/NEW.TKW", dir / "Bbs/NEW.TKW"},                       // new file: name as given
      {dir / "NOPE/Sub/File", dir / "NOPE/Sub/File"},                   // nothing to match
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.given), c.expected) << c.given;
}

TEST(FileExists, OnlyRegularFiles) {
  ScratchDir dir;
  WriteBytes(dir / "CONFIG.TKW", "c");
  EXPECT_TRUE(RealFileSystem().Exists(dir / "config.tkw"));
  EXPECT_FALSE(RealFileSystem().Exists(dir.path()));
  EXPECT_FALSE(RealFileSystem().Exists(dir / "MISSING"));
  EXPECT_FALSE(RealFileSystem().Exists(""));
}

TEST(ReadTextLines, DosAndUnixLineEndsAndCtrlZ) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"no final end", "one\r\ntwo", {"one", "two"}},
      {"ctrl-z ends", "one\r\n\x1atwo\r\n", {"one"}},
      {"ctrl-z mid-line", "on\x1a" "e\r\n", {"on"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"empty file", "", {}},
      {"cp437 bytes kept", "\xfe\xb3\r\n", {"\xfe\xb3"}},
      {"lone cr ends a line", "a\rb\n", {"a", "b"}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteBytes(dir / "LIST.TKW", c.bytes);
    std::vector<std::string> lines = {"stale"};
    ASSERT_TRUE(ReadTextLines(RealFileSystem(), dir / "list.tkw", &lines).ok()) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  std::vector<std::string> lines;
  EXPECT_EQ(ReadTextLines(RealFileSystem(), dir / "MISSING.TKW", &lines).code(), 2);
}

TEST(ReadWholeFile, BytesAsTheyAre) {
  ScratchDir dir;
  const std::string bytes("a\0b\r\n\x1a" "c", 7);
  WriteBytes(dir / "F.BIN", bytes);
  std::string got;
  ASSERT_TRUE(ReadWholeFile(RealFileSystem(), dir / "f.bin", &got).ok());
  EXPECT_EQ(got, bytes);
}

TEST(RealFileSystem, ReportsDosErrors) {
  ScratchDir dir;
  FileSystem& fs = RealFileSystem();
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.Open(dir / "MISSING", OpenMode::kRead, &f).code(), 2);
  EXPECT_EQ(fs.Open(dir / "NODIR/MISSING", OpenMode::kRead, &f).code(), 3);
  EXPECT_EQ(fs.Open(dir.path(), OpenMode::kRead, &f).code(), 5);  // a directory is no file
  WriteBytes(dir / "HERE", "x");
  EXPECT_EQ(fs.Open(dir / "HERE", OpenMode::kCreateExclusive, &f).code(), 5);
  ASSERT_TRUE(fs.Open(dir / "here", OpenMode::kRead, &f).ok());
  char c;
  EXPECT_EQ(f->Write("y", 1).code(), 103);  // opened for reading only
  ASSERT_TRUE(f->Close().ok());
  std::size_t got = 0;
  EXPECT_EQ(f->Read(&c, 1, &got).code(), 103);
  EXPECT_TRUE(f->Close().ok());  // twice is harmless
}

TEST(RealFileSystem, ReadExactReportsShortReadAsDiskReadError) {
  ScratchDir dir;
  WriteBytes(dir / "SHORT", "abc");
  std::unique_ptr<File> f;
  ASSERT_TRUE(RealFileSystem().Open(dir / "SHORT", OpenMode::kRead, &f).ok());
  char buf[4];
  const Status s = f->ReadExact(buf, 4, dir / "SHORT");
  EXPECT_EQ(s.code(), 100);
  EXPECT_EQ(s.path(), dir / "SHORT");
}

TEST(RealFileSystem, ReadToEndGoesFromWhereTheFileStandsAndStopsPastTheBound) {
  ScratchDir dir;
  const std::string bytes(20000, 'x');  // more than one read's worth
  WriteBytes(dir / "BIG", bytes);
  std::unique_ptr<File> f;
  ASSERT_TRUE(RealFileSystem().Open(dir / "BIG", OpenMode::kRead, &f).ok());
  ASSERT_TRUE(f->Seek(5).ok());
  std::string got = "kept";
  ASSERT_TRUE(f->ReadToEnd(&got).ok());
  EXPECT_EQ(got, "kept" + bytes.substr(5));
  ASSERT_TRUE(f->Seek(0).ok());
  got.clear();
  ASSERT_TRUE(f->ReadToEnd(&got, 100).ok());
  EXPECT_GT(got.size(), 100u);
  EXPECT_LT(got.size(), bytes.size());
  EXPECT_EQ(got, bytes.substr(0, got.size()));
  f->Close();
  EXPECT_EQ(f->ReadToEnd(&got).code(), 103);
}

TEST(RealFileSystem, StillAtSeesAFileRenamedOverThePath) {
  ScratchDir dir;
  FileSystem& fs = RealFileSystem();
  WriteBytes(dir / "DATA", "old");
  std::unique_ptr<File> f;
  ASSERT_TRUE(fs.Open(dir / "DATA", OpenMode::kReadWrite, &f).ok());
  ASSERT_TRUE(LockWithin(*f, dir / "DATA", kLockWait).ok());
  bool same = false;
  ASSERT_TRUE(f->StillAt(dir / "data", &same).ok());
  EXPECT_TRUE(same);
  WriteBytes(dir / "NEW", "new");
  ASSERT_TRUE(fs.Rename(dir / "NEW", dir / "DATA").ok());
  ASSERT_TRUE(f->StillAt(dir / "DATA", &same).ok());
  EXPECT_FALSE(same);
  ASSERT_TRUE(fs.Unlink(dir / "DATA").ok());
  ASSERT_TRUE(f->StillAt(dir / "DATA", &same).ok());
  EXPECT_FALSE(same);
}

// Only a regular file of at most the bound is shown; nothing waits, and the
// cause names what was refused.
TEST(OpenShownFile, RegularFilesUpToTheBoundAndNothingElse) {
  ScratchDir dir;
  WriteBytes(dir / "T.ANS", "drawing");
  WriteBytes(dir / "EDGE.ANS", "");
  std::filesystem::resize_file(dir / "EDGE.ANS", kLargestShownFile);
  WriteBytes(dir / "BIG.ANS", "");
  std::filesystem::resize_file(dir / "BIG.ANS", kLargestShownFile + 1);
  std::filesystem::create_directory(dir / "DIR.ANS");
  ASSERT_EQ(::mkfifo((dir / "FIFO.ANS").c_str(), 0644), 0);
  struct Case {
    std::string path;
    int code;
    const char* cause;
  };
  const std::vector<Case> cases{
      {dir / "t.ans", 0, ""},
      {dir / "EDGE.ANS", 0, ""},
      {dir / "BIG.ANS", 5, "4194305 bytes, more than the 4 MB"},
      {dir / "DIR.ANS", 5, "is a directory"},
      {dir / "FIFO.ANS", 5, "not a regular file"},
      {"/dev/zero", 5, "not a regular file"},
      {dir / "NONE.ANS", 2, "No such file"},
  };
  FaultyFileSystem faulty(RealFileSystem());
  for (FileSystem* fs : {&RealFileSystem(), static_cast<FileSystem*>(&faulty)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      std::unique_ptr<File> file;
      const Status s = OpenShownFile(*fs, c.path, &file);
      EXPECT_EQ(s.code(), c.code) << s.Report();
      EXPECT_NE(s.cause().find(c.cause), std::string::npos) << s.cause();
      EXPECT_EQ(file != nullptr, c.code == 0);
    }
  }
  std::string bytes;
  ASSERT_TRUE(ReadShownFile(RealFileSystem(), dir / "T.ANS", &bytes).ok());
  EXPECT_EQ(bytes, "drawing");
  EXPECT_EQ(ReadShownFile(RealFileSystem(), "/dev/zero", &bytes).code(), 5);
}

// Drop files and list files are read in pieces up to their bound, never
// whole past it: a file whose size looked small at the open (one that grows
// as it is read) is cut off at the bound and refused.
TEST(ReadTextLines, ListFilesAreBoundedAndNeverReadPastTheBound) {
  ScratchDir dir;
  WriteBytes(dir / "EDGE.TKW", "");
  std::filesystem::resize_file(dir / "EDGE.TKW", kLargestListFile);
  WriteBytes(dir / "BIG.TKW", "");
  std::filesystem::resize_file(dir / "BIG.TKW", 2'147'483'648u);
  ASSERT_EQ(::mkfifo((dir / "FIFO.TKW").c_str(), 0644), 0);
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadTextLines(RealFileSystem(), dir / "EDGE.TKW", &lines).ok());
  const Status big = ReadTextLines(RealFileSystem(), dir / "BIG.TKW", &lines);
  EXPECT_EQ(big.code(), 5);
  EXPECT_EQ(big.cause(), "2147483648 bytes, more than the 1 MB a drop file or list file may have");
  EXPECT_EQ(ReadTextLines(RealFileSystem(), dir / "FIFO.TKW", &lines).code(), 5);  // no wait for a writer

  // A file system that says every file is empty at the open.
  struct SmallAtTheOpen : FileSystemWrapper {
    using FileSystemWrapper::FileSystemWrapper;
    struct Lying : FileWrapper {
      using FileWrapper::FileWrapper;
      Status Size(std::uint64_t* size) override {
        *size = 0;
        return Status::Ok();
      }
      Status Read(void* buf, std::size_t n, std::size_t* got) override {
        read += n;
        return FileWrapper::Read(buf, n, got);
      }
      std::uint64_t& read;
      Lying(std::unique_ptr<File> f, std::uint64_t& r) : FileWrapper(std::move(f)), read(r) {}
    };
    Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
      Status s = FileSystemWrapper::Open(path, mode, file);
      if (s.ok()) *file = std::make_unique<Lying>(std::move(*file), read);
      return s;
    }
    std::uint64_t read = 0;
  } lying(RealFileSystem());
  const Status grew = ReadTextLines(lying, dir / "BIG.TKW", &lines);
  EXPECT_EQ(grew.code(), 5);
  EXPECT_NE(grew.cause().find("grew beyond the 1 MB"), std::string::npos) << grew.cause();
  EXPECT_LE(lying.read, kLargestListFile + 65536);
}

TEST(FaultyFileSystem, FailsTheChosenOperationAndInCrashModeAllAfter) {
  ScratchDir dir;
  FaultyFileSystem fs(RealFileSystem());
  std::unique_ptr<File> f;
  fs.FailAt(2, false);
  ASSERT_TRUE(fs.Open(dir / "F", OpenMode::kCreate, &f).ok());  // op 1
  EXPECT_EQ(f->Write("a", 1).code(), 162);                      // op 2 fails, nothing written
  EXPECT_TRUE(f->Write("b", 1).ok());                           // op 3
  EXPECT_TRUE(f->Close().ok());                                 // op 4
  EXPECT_EQ(ReadBytes(dir / "F"), "b");
  EXPECT_TRUE(fs.failed());

  FaultyFileSystem crash(RealFileSystem());
  crash.FailAt(2, true);
  ASSERT_TRUE(crash.Open(dir / "G", OpenMode::kCreate, &f).ok());
  EXPECT_FALSE(f->Write("a", 1).ok());
  EXPECT_FALSE(f->Write("b", 1).ok());
  EXPECT_FALSE(crash.Rename(dir / "G", dir / "H").ok());
  EXPECT_EQ(ReadBytes(dir / "G"), "");
}

}  // namespace
}  // namespace tkw
