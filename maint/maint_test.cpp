// The maintenance run in-process: a board in a temporary directory, a fixed
// date, the console into a string.
#include "maint/maint.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/generator.h"
#include "common/kept_text.h"
#include "common/replace_file.h"
#include "common/template_check.h"
#include "maint/sample.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/config_file.h"
#include "tests/support/sample_board.h"

namespace tkw::maint {
namespace {

namespace fs = std::filesystem;

const CivilDate kToday{22, 12, 2026};
const std::uint16_t T = DayNumber(22, 12, 2026);

std::string Slurp(const std::string& path) {
  std::string bytes;
  Status s = ReadWholeFile(RealFileSystem(), path, &bytes);
  EXPECT_TRUE(s.ok()) << s.Report();
  return bytes;
}

bool Exists(const std::string& path) { return fs::exists(path); }

// A board in a fresh temporary directory, named by absolute paths so the run
// does not depend on the current directory.
class Board {
 public:
  Board() {
    EXPECT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path() + "/";
    cfg = SampleConfig(T);
    cfg.AnsiInputFile = dir_ + "EXHEADER.ANS";
    cfg.AnsiOutputFile = dir_ + "WELCOME1.ANS";
    cfg.AsciiOutputFile = dir_ + "WELCOME1.ASC";
  }

  const std::string& dir() const { return dir_; }
  std::string config() const { return dir_ + "CONFIG.TKW"; }
  std::string data() const { return dir_ + "BULLETIN.TKW"; }
  std::string ans() const { return cfg.AnsiOutputFile; }
  std::string asc() const { return cfg.AsciiOutputFile; }

  // Configuration and template; the data file when records is given.
  void Write(const std::vector<BulletinRecord>* records) {
    ASSERT_TRUE(WriteConfigFile(config(), cfg).ok());
    ASSERT_TRUE(WriteFileBytes(cfg.AnsiInputFile, SampleHeaderTemplate()).ok());
    if (records != nullptr) {
      ASSERT_TRUE(WriteFileBytes(data(), EncodeDataFile(*records)).ok());
    }
  }
  void WriteOldDisplayFiles() {
    ASSERT_TRUE(WriteFileBytes(ans(), "old ansi\r\n").ok());
    ASSERT_TRUE(WriteFileBytes(asc(), "old ascii\r\n").ok());
  }

  ConfigRecord cfg;

 private:
  testing::ScratchDir scratch_;
  std::string dir_;
};

// Records expiring on the given days, 1 the oldest.
std::vector<BulletinRecord> Records(const std::vector<int>& expires_offsets) {
  std::vector<BulletinRecord> out;
  for (std::size_t i = 0; i < expires_offsets.size(); ++i) {
    out.push_back(SampleBulletin(static_cast<int>(i), static_cast<std::uint16_t>(T - 20),
                                 static_cast<std::uint16_t>(T + expires_offsets[i])));
  }
  return out;
}

struct Ran {
  MaintOutcome outcome;
  std::string console;
};

Ran RunWith(std::vector<std::string> params, FileSystem& files = RealFileSystem()) {
  StringSink sink;
  StreamConsole console(sink, /*terminal=*/false, /*utf8=*/false);
  FixedDateClock clock(kToday);
  MaintState st(files, std::move(params), console, clock);
  Ran r;
  r.outcome = RunMaintenance(st);
  console.Restore();
  r.console = sink.data();
  return r;
}

// Banner and title; a run that ends at once stops behind the title.
const std::string kBannerAndTitle = std::string(text::kBanner) + "\n\n" + std::string(text::kTitle) + "\n";
const std::string kHead = kBannerAndTitle + "\n";

std::string Line(std::string_view a, std::string_view b = {}) { return std::string(a) + std::string(b) + "\n"; }
std::string SearchLine(int found) { return Line(text::kSearching, std::to_string(found) + " found."); }
const std::string kRemovingLine = Line(text::kRemoving, text::kDone);
const std::string kGeneratingLine = Line(text::kGenerating, text::kDone);
const std::string kNoneExpireLine = Line(text::kNoneExpire);
const std::string kNoneLeftLine = Line(text::kNoneLeft);

// What the generator makes of exactly these records on this board's settings.
struct Expected {
  std::string ans, asc;
};
Expected GenerateFor(const Board& like, const std::vector<BulletinRecord>& records) {
  Board other;
  other.cfg = like.cfg;
  other.cfg.AnsiInputFile = other.dir() + "EXHEADER.ANS";
  other.cfg.AnsiOutputFile = other.dir() + "WELCOME1.ANS";
  other.cfg.AsciiOutputFile = other.dir() + "WELCOME1.ASC";
  other.Write(&records);
  Status s = GenerateDisplayFiles(RealFileSystem(), other.cfg, other.dir());
  EXPECT_TRUE(s.ok()) << s.Report();
  return Expected{Slurp(other.ans()), Slurp(other.asc())};
}

// ---------------------------------------------------------------------------

TEST(MaintParams, ConfigName) {
  struct Case {
    const char* param;
    const char* name;
  } cases[] = {
      {"/F", "CONFIG.TKW"},        {"/f", "CONFIG.TKW"},     {"-F", "CONFIG.TKW"}, {"-f", "CONFIG.TKW"},
      {"", ""},                    {"cfg.tkw", "cfg.tkw"},   {"/FF", "/FF"},       {"C:\\BBS\\X.CFG", "C:\\BBS\\X.CFG"},
      {"/srv/bbs/config.tkw", "/srv/bbs/config.tkw"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigNameOf(c.param), c.name) << c.param;
}

TEST(MaintParams, DisplayNumberToRecordNumber) {
  struct Case {
    const char* param;
    int m;
    int record;
  } cases[] = {
      {"1", 5, 5},   {"3", 5, 3},  {"5", 5, 1},   {"6", 5, 0},    {"0", 5, 0},  {"x", 5, 0},
      {"2a", 5, 0},  {"-1", 5, 0}, {"+1", 5, 0},  {"", 5, 0},     {" 1", 5, 0}, {"01", 5, 5},
      {"1", 0, 0},   {"999", 999, 1}, {"99999999999999999999", 5, 0}, {"1.0", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordNumberOfParam(c.param, c.m), c.record) << c.param << " of " << c.m;
}

// ---------------------------------------------------------------------------
// Runs over a table: which records stay, what the console says, the exit code.

struct RunCase {
  const char* name;
  std::vector<int> expires;  // days from today, records 1..m
  std::vector<std::string> params;  // behind the configuration name
  int exit_code;
  std::vector<int> kept;  // 0-based indices of the original records, in file order
  std::string lines;      // behind the banner and title
};

class MaintRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(MaintRun, KeepsRegeneratesAndReports) {
  const RunCase& c = GetParam();
  Board b;
  const auto records = Records(c.expires);
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const std::string data_before = Slurp(b.data());

  std::vector<std::string> params{b.config()};
  params.insert(params.end(), c.params.begin(), c.params.end());
  const Ran r = RunWith(params);

  ASSERT_TRUE(r.outcome.Error.ok()) << r.outcome.Error.Report();
  EXPECT_EQ(r.outcome.ExitCode, c.exit_code);
  EXPECT_EQ(r.console, kHead + c.lines);

  std::vector<BulletinRecord> kept;
  for (int k : c.kept) kept.push_back(records[static_cast<std::size_t>(k)]);
  if (kept.empty()) {
    EXPECT_FALSE(Exists(b.data()));
    EXPECT_FALSE(Exists(b.ans()));
    EXPECT_FALSE(Exists(b.asc()));
  } else {
    EXPECT_EQ(Slurp(b.data()), EncodeDataFile(kept));
    if (c.exit_code == exit_code::kBulletinsChanged) {
      const Expected e = GenerateFor(b, kept);
      EXPECT_EQ(Slurp(b.ans()), e.ans);
      EXPECT_EQ(Slurp(b.asc()), e.asc);
    } else {
      EXPECT_EQ(Slurp(b.data()), data_before);
      EXPECT_EQ(Slurp(b.ans()), "old ansi\r\n");
      EXPECT_EQ(Slurp(b.asc()), "old ascii\r\n");
    }
  }
  EXPECT_FALSE(Exists(ReplacementName(b.data())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaintRun,
    ::testing::Values(
        RunCase{"ForceNoneExpired", {3, 4, 5}, {"/F"}, 200, {0, 1, 2}, kGeneratingLine},
        RunCase{"ForceLowerCaseIgnoresNumbers", {3, 4, 5}, {"/f", "1", "2"}, 200, {0, 1, 2}, kGeneratingLine},
        RunCase{"ForceKeepsExpired", {-1, 4}, {"/F"}, 200, {0, 1}, kGeneratingLine},
        RunCase{"ForceEmptyFile", {}, {"/F"}, 0, {}, kNoneLeftLine},
        RunCase{"DashFSecondIsNoForce", {-1, 2}, {"-F"}, 200, {1}, SearchLine(1) + kRemovingLine + kGeneratingLine},
        RunCase{"ExpiresTodayGoesTomorrowStays", {0, 1}, {}, 200, {1},
                SearchLine(1) + kRemovingLine + kGeneratingLine},
        RunCase{"ExpiredYesterday", {-1, 7, -300}, {}, 200, {1}, SearchLine(2) + kRemovingLine + kGeneratingLine},
        RunCase{"DisplayNumbersOneAndThree", {1, 2, 3, 4, 5}, {"1", "3"}, 200, {0, 1, 3},
                SearchLine(2) + kRemovingLine + kGeneratingLine},
        RunCase{"LastOnly", {1, 2, 3}, {"/LAST"}, 200, {0, 1}, SearchLine(1) + kRemovingLine + kGeneratingLine},
        RunCase{"LastLowerCaseAndNumber", {1, 2, 3}, {"/last", "3"}, 200, {1},
                SearchLine(2) + kRemovingLine + kGeneratingLine},
        RunCase{"LastAndExpired", {-2, 2, 3}, {"/LAST"}, 200, {1}, SearchLine(2) + kRemovingLine + kGeneratingLine},
        RunCase{"NumberTwiceCountsOnce", {1, 2, 3}, {"2", "2"}, 200, {0, 2},
                SearchLine(1) + kRemovingLine + kGeneratingLine},
        RunCase{"NamedAndExpiredTogether", {-1, 2, 3}, {"3"}, 200, {1, 2},
                SearchLine(1) + kRemovingLine + kGeneratingLine},
        RunCase{"BadNumbersRemoveNothing", {1, 2, 3, 4, 5}, {"0", "6", "x", "-2", "1x", ""}, 0, {0, 1, 2, 3, 4},
                SearchLine(0) + kNoneExpireLine},
        RunCase{"NothingExpired", {1, 2, 3}, {}, 0, {0, 1, 2}, SearchLine(0) + kNoneExpireLine},
        RunCase{"AllExpired", {0, -1, -5}, {}, 0, {}, SearchLine(3) + kRemovingLine + kNoneLeftLine},
        RunCase{"AllNamed", {5, 5}, {"/LAST", "2"}, 0, {}, SearchLine(2) + kRemovingLine + kNoneLeftLine},
        RunCase{"EmptyFileSearched", {}, {"1"}, 0, {}, SearchLine(0) + kNoneLeftLine},
        RunCase{"UnsetExpiryDayGoes", {static_cast<int>(-T), 3}, {}, 200, {1},
                SearchLine(1) + kRemovingLine + kGeneratingLine}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(MaintRunEnds, NoParametersIsThirteenAfterTheBanner) {
  const Ran r = RunWith({});
  EXPECT_TRUE(r.outcome.Error.ok());
  EXPECT_EQ(r.outcome.ExitCode, 13);
  EXPECT_EQ(r.console, kBannerAndTitle);
}

TEST(MaintRunEnds, MissingConfigurationIsThirteen) {
  Board b;
  const Ran r = RunWith({b.config()});
  EXPECT_EQ(r.outcome.ExitCode, 13);
  EXPECT_EQ(r.console, kBannerAndTitle);
  // A directory of that name is no configuration either.
  fs::create_directory(b.config());
  EXPECT_EQ(RunWith({b.config()}).outcome.ExitCode, 13);
}

// Every kept text of the board is named, after the run's own lines, in
// every end that read the configuration; its caller shown without the
// control bytes a planted file may hold. Another board's are not.
TEST(MaintKeptTexts, NamedWithCallerDayAndWhyInEveryEnd) {
  const auto records = Records({-1, 5});
  for (const char* mode : {"", "/F", "no data file"}) {
    SCOPED_TRACE(mode);
    Board b;
    b.Write(std::string(mode) == "no data file" ? nullptr : &records);
    KeptText t;
    t.Caller = "John \x1b[2JSmith";
    t.Kept = "02-27-27";
    t.Board = BoardIdentity(RealFileSystem(), b.config());
    t.Rows = {"hello"};
    std::string first, second, other;
    ASSERT_TRUE(WriteKeptText(RealFileSystem(), b.data(), t, &first).ok());
    t.Reason = KeptReason::kCallEnded;
    t.Caller = "Mary";
    t.Kept = "02-28-27";
    ASSERT_TRUE(WriteKeptText(RealFileSystem(), b.data(), t, &second).ok());
    t.Board = "/another/board/CONFIG.TKW";
    ASSERT_TRUE(WriteKeptText(RealFileSystem(), b.data(), t, &other).ok());
    std::vector<std::string> params{b.config()};
    if (std::string(mode) == "/F") params.emplace_back("/F");
    const Ran r = RunWith(params);
    const std::string lines = Line(text::kKeptText, "John ?[2JSmith, 02-27-27 (the save failed): " + first) +
                              Line(text::kKeptText, "Mary, 02-28-27 (the call ended): " + second);
    EXPECT_TRUE(r.console.ends_with(lines)) << r.console;
    EXPECT_EQ(r.console.find("/another/"), std::string::npos);
  }
}

TEST(MaintRunEnds, MissingDataFileIsThirteenAndLeavesDisplayFiles) {
  Board b;
  b.Write(nullptr);
  b.WriteOldDisplayFiles();
  const Ran r = RunWith({b.config(), "/F"});
  EXPECT_EQ(r.outcome.ExitCode, 13);
  EXPECT_EQ(r.console, kBannerAndTitle);
  EXPECT_EQ(Slurp(b.ans()), "old ansi\r\n");
  EXPECT_EQ(Slurp(b.asc()), "old ascii\r\n");
}

TEST(MaintRunEnds, ShortConfigurationIsReadError) {
  Board b;
  ASSERT_TRUE(WriteFileBytes(b.config(), std::string(1000, '\0')).ok());
  const Ran r = RunWith({b.config()});
  EXPECT_FALSE(r.outcome.Error.ok());
  EXPECT_EQ(r.outcome.ExitCode, dos_error::kDiskReadError);
  EXPECT_EQ(r.outcome.ExitCode, r.outcome.Error.code());
}

TEST(MaintRunEnds, CountBeyondTheRecordsIsReadErrorAndTouchesNothing) {
  Board b;
  const auto records = Records({-1, 2});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  std::string bytes = Slurp(b.data());
  bytes[1] = 3;  // three bulletins claimed, two there
  ASSERT_TRUE(WriteFileBytes(b.data(), bytes).ok());
  const Ran r = RunWith({b.config()});
  EXPECT_EQ(r.outcome.ExitCode, dos_error::kDiskReadError);
  EXPECT_EQ(Slurp(b.data()), bytes);
  EXPECT_EQ(Slurp(b.ans()), "old ansi\r\n");
}

// A file system whose one directory takes no new files, as a directory the
// run's user may not write would (the tests may run as root, who may).
class ClosedDirectoryFileSystem : public FileSystemWrapper {
 public:
  explicit ClosedDirectoryFileSystem(std::string dir) : FileSystemWrapper(RealFileSystem()), dir_(std::move(dir)) {}
  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    const bool creates = mode != OpenMode::kRead && mode != OpenMode::kReadRegular && mode != OpenMode::kReadWrite;
    if (creates && path.rfind(dir_, 0) == 0 && path.find('/', dir_.size()) == std::string::npos) {
      return Status::FromErrno(EACCES, path);
    }
    return FileSystemWrapper::Open(path, mode, file);
  }
  Status Unlink(const std::string& path) override {
    if (path.rfind(dir_, 0) == 0) return Status::FromErrno(EACCES, path);
    return FileSystemWrapper::Unlink(path);
  }

 private:
  std::string dir_;
};

// Every reason the regeneration would fail that can be seen beforehand stops
// the run before the compaction: the expired bulletin is still there for the
// next night, and nothing of the board has changed.
struct RefusalCase {
  const char* name;
  std::vector<int> expires;
  void (*spoil)(Board&);  // after the board is written
  bool closed_display_directory;
  int exit_code;
  const char* line;  // behind the search line; {dir} stands for the board's directory
};

class MaintRefusesBeforeRemoving : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MaintRefusesBeforeRemoving, DataAndDisplayFilesUnchanged) {
  const RefusalCase& c = GetParam();
  Board b;
  fs::create_directory(b.dir() + "shown");
  b.cfg.AnsiOutputFile = b.dir() + "shown/WELCOME1.ANS";
  b.cfg.AsciiOutputFile = b.dir() + "shown/WELCOME1.ASC";
  const auto records = Records(c.expires);
  b.Write(&records);
  b.WriteOldDisplayFiles();
  c.spoil(b);
  const std::string data_before = Slurp(b.data());

  ClosedDirectoryFileSystem closed(b.dir() + "shown/");
  const Ran r = RunWith({b.config()}, c.closed_display_directory ? static_cast<FileSystem&>(closed)
                                                                 : RealFileSystem());
  EXPECT_EQ(r.outcome.ExitCode, c.exit_code);
  std::string line = c.line;
  for (std::size_t at; (at = line.find("{dir}")) != std::string::npos;) line.replace(at, 5, b.dir());
  const std::string shown = r.outcome.Error.ok() ? r.console.substr(std::min(r.console.size(), kHead.size() + SearchLine(1).size()))
                                                 : r.outcome.Error.Report() + "\n";
  EXPECT_EQ(shown, line);
  EXPECT_EQ(Slurp(b.data()), data_before);
  EXPECT_EQ(Slurp(b.ans()), "old ansi\r\n");
  if (fs::is_regular_file(b.asc())) {
    EXPECT_EQ(Slurp(b.asc()), "old ascii\r\n");
  }
  EXPECT_FALSE(Exists(ReplacementName(b.data())));
  EXPECT_FALSE(Exists(ReplacementName(b.ans())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaintRefusesBeforeRemoving,
    ::testing::Values(
        RefusalCase{"TemplateMissing", {-1, 2, 3}, [](Board& b) { fs::remove(b.cfg.AnsiInputFile); }, false, 15,
                    "{dir}EXHEADER.ANS: header template not copied to {dir}shown/WELCOME1.ANS: "
                    "No such file or directory\n"},
        RefusalCase{"TemplateADirectory", {-1, 2},
                    [](Board& b) {
                      fs::remove(b.cfg.AnsiInputFile);
                      fs::create_directory(b.cfg.AnsiInputFile);
                    },
                    false, 15,
                    "{dir}EXHEADER.ANS: header template not copied to {dir}shown/WELCOME1.ANS: "
                    "is a directory\n"},
        RefusalCase{"DisplayDirectoryClosed", {-1, 2}, [](Board&) {}, true, 5,
                    "Runtime error 5: {dir}shown/WELCOME1.ANS: cannot be written: Permission denied\n"},
        RefusalCase{"ClosedDirectoryAndAllExpired", {-1, -2}, [](Board&) {}, true, 5,
                    "Runtime error 5: {dir}shown/WELCOME1.ANS: cannot be written: Permission denied\n"},
        RefusalCase{"DisplayFileADirectory", {-1, 2},
                    [](Board& b) {
                      fs::remove(b.asc());
                      fs::create_directory(b.asc());
                      ASSERT_TRUE(WriteFileBytes(b.asc() + "/x", "old ascii\r\n").ok());
                    },
                    false, 5, "Runtime error 5: {dir}shown/WELCOME1.ASC: cannot be written: not a regular file\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Without /F a night on which nothing expires still regenerates when the
// display files do not show the data file as it is: the door saved
// bulletins since (it does not regenerate on exit by default), or a display
// file has gone.
TEST(MaintRegeneratesWhenBehind, MissingOrOlderDisplayFile) {
  struct Case {
    const char* name;
    void (*change)(Board&);
    int exit_code;
  };
  const Case cases[] = {
      {"display files newer", [](Board&) {}, 0},
      {"ANSI file missing", [](Board& b) { fs::remove(b.ans()); }, 200},
      {"plain file missing", [](Board& b) { fs::remove(b.asc()); }, 200},
      {"data file newer",
       [](Board& b) {
         fs::last_write_time(b.ans(), fs::last_write_time(b.data()) - std::chrono::seconds(5));
       },
       200},
      {"plain file is a device", [](Board& b) { b.cfg.AsciiOutputFile = "/dev/null"; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const auto records = Records({2, 3});
    b.Write(&records);
    b.WriteOldDisplayFiles();
    c.change(b);
    ASSERT_TRUE(WriteConfigFile(b.config(), b.cfg).ok());
    const Ran r = RunWith({b.config()});
    EXPECT_EQ(r.outcome.ExitCode, c.exit_code);
    EXPECT_EQ(r.console, kHead + SearchLine(0) + (c.exit_code == 200 ? kGeneratingLine : kNoneExpireLine));
    EXPECT_EQ(Slurp(b.data()), EncodeDataFile(records));
    if (c.exit_code == 200) {
      EXPECT_EQ(Slurp(b.ans()), GenerateFor(b, records).ans);
    }
  }
}

TEST(MaintRunEnds, TemplateSameAsOutputIsFifteen) {
  Board b;
  b.cfg.AnsiInputFile = b.cfg.AnsiOutputFile;
  const auto records = Records({2});
  b.Write(&records);
  EXPECT_EQ(RunWith({b.config(), "/F"}).outcome.ExitCode, 15);
}

TEST(MaintRunEnds, NoAnsiFileConfiguredRegeneratesPlainOnly) {
  Board b;
  b.cfg.AnsiOutputFile.clear();
  const auto records = Records({2});
  b.Write(&records);
  const Ran r = RunWith({b.config(), "/F"});
  EXPECT_EQ(r.outcome.ExitCode, 200);
  EXPECT_EQ(Slurp(b.asc()), GenerateFor(b, records).asc);
}

TEST(MaintRunEnds, RemovingAllNeverErasesADevice) {
  Board b;
  b.cfg.AnsiOutputFile = "/dev/null";
  b.cfg.AsciiOutputFile = b.dir() + "sub";
  const std::vector<BulletinRecord> none;
  b.Write(&none);
  fs::create_directory(b.dir() + "sub");
  const Ran r = RunWith({b.config()});
  EXPECT_EQ(r.outcome.ExitCode, 0);
  EXPECT_TRUE(Exists("/dev/null"));
  EXPECT_TRUE(fs::is_directory(b.dir() + "sub"));
  EXPECT_FALSE(Exists(b.data()));
}

TEST(MaintRunEnds, DefaultNameIsTheCurrentDirectorysConfig) {
  Board b;
  b.cfg.AnsiInputFile = "EXHEADER.ANS";
  b.cfg.AnsiOutputFile = "WELCOME1.ANS";
  b.cfg.AsciiOutputFile = "WELCOME1.ASC";
  const auto records = Records({-1, 3});
  b.Write(nullptr);
  ASSERT_TRUE(WriteFileBytes(b.dir() + "EXHEADER.ANS", SampleHeaderTemplate()).ok());
  ASSERT_TRUE(WriteFileBytes(b.data(), EncodeDataFile(records)).ok());
  const fs::path old = fs::current_path();
  fs::current_path(b.dir());
  const Ran r = RunWith({"-f"});
  fs::current_path(old);
  EXPECT_EQ(r.outcome.ExitCode, 200);
  EXPECT_EQ(r.console, kHead + SearchLine(1) + kRemovingLine + kGeneratingLine);
  EXPECT_EQ(Slurp(b.data()), EncodeDataFile({records[1]}));
  EXPECT_TRUE(Exists(b.dir() + "WELCOME1.ASC"));
}

TEST(MaintRunEnds, FindsNamesIgnoringLetterCase) {
  Board b;
  const auto records = Records({-1, 3});
  b.Write(&records);
  fs::rename(b.data(), b.dir() + "bulletin.tkw");
  const Ran r = RunWith({b.dir() + "config.tkw"});
  EXPECT_EQ(r.outcome.ExitCode, 200);
  EXPECT_EQ(Slurp(b.dir() + "bulletin.tkw"), EncodeDataFile({records[1]}));
}

// ---------------------------------------------------------------------------
// The writer lock: taken before the header is read, let go only after the
// compacted file has replaced the data file, and after the generator ran.

class RecordingFileSystem : public FileSystemWrapper {
 public:
  explicit RecordingFileSystem(std::string watch) : FileSystemWrapper(RealFileSystem()), watch_(std::move(watch)) {}
  std::vector<std::string> log;

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override {
    log.push_back("rename");
    return FileSystemWrapper::Rename(from, to);
  }

 private:
  std::string watch_;
};

class RecordingFile : public FileWrapper {
 public:
  RecordingFile(std::unique_ptr<File> base, std::vector<std::string>* log, std::string tag)
      : FileWrapper(std::move(base)), log_(log), tag_(std::move(tag)) {}
  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    log_->push_back(tag_ + " read");
    return FileWrapper::Read(buf, n, got);
  }
  Status Lock(LockKind kind, std::chrono::steady_clock::time_point until, bool* locked) override {
    log_->push_back(tag_ + " lock");
    return FileWrapper::Lock(kind, until, locked);
  }
  Status Close() override {
    if (!closed_) log_->push_back(tag_ + " close");
    closed_ = true;
    return FileWrapper::Close();
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
  bool closed_ = false;
};

Status RecordingFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  std::unique_ptr<File> base;
  Status s = FileSystemWrapper::Open(path, mode, &base);
  if (!s.ok()) return s;
  const std::string tag = path == watch_                                   ? "data"
                          : path == ReplacementName(watch_)                ? "new"
                          : path == DataFileLockName(RealFileSystem(), watch_) ? "board"
                                                                           : "other";
  *file = std::make_unique<RecordingFile>(std::move(base), &log, tag);
  return s;
}

std::ptrdiff_t IndexOf(const std::vector<std::string>& log, const std::string& what, std::ptrdiff_t from = 0) {
  for (auto i = static_cast<std::size_t>(from); i < log.size(); ++i) {
    if (log[i] == what) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TEST(MaintLock, HeldFromHeaderReadToRenameAndThroughGeneration) {
  Board b;
  const auto records = Records({-1, 2, 3});
  b.Write(&records);
  RecordingFileSystem rec(b.data());
  const Ran r = RunWith({b.config()}, rec);
  ASSERT_EQ(r.outcome.ExitCode, 200) << r.outcome.Error.Report();

  const auto& log = rec.log;
  const auto lock = IndexOf(log, "board lock");
  const auto first_read = IndexOf(log, "data read");
  const auto rename = IndexOf(log, "rename");
  const auto unlock = IndexOf(log, "board close");
  ASSERT_GE(lock, 0);
  EXPECT_LT(lock, first_read);
  EXPECT_LT(rename, unlock);
  // The generator reads the data file (opened anew, "data" again) while the
  // lock is still held.
  const auto generator_read = IndexOf(log, "data read", rename);
  EXPECT_GE(generator_read, 0);
  EXPECT_LT(generator_read, unlock);
}

// ---------------------------------------------------------------------------
// A failure at any file operation: the run reports the DOS error number as
// its exit code, and the data file is the old one or the compacted one, whole.

// The whole run, from the configuration's read and the display files' names
// check to the last rename, through the file system it was handed: whichever
// operation fails, or fails with all after it, the data file and each
// display file are the old or the new one.
TEST(MaintFaults, EveryFailureLeavesOldOrNewDataFile) {
  const auto records = Records({-1, 2, -3, 4});
  const std::string old_bytes = EncodeDataFile(records);
  const std::string new_bytes = EncodeDataFile({records[1], records[3]});

  long total = 0;
  std::string new_ans, new_asc;
  {
    Board b;
    b.Write(&records);
    b.WriteOldDisplayFiles();
    FaultyFileSystem counting(RealFileSystem());
    ASSERT_EQ(RunWith({b.config()}, counting).outcome.ExitCode, 200);
    total = counting.operations();
    new_ans = Slurp(b.ans());
    new_asc = Slurp(b.asc());
  }
  // Every operation of the run counted, the configuration's open among them.
  {
    Board b;
    b.Write(&records);
    FaultyFileSystem faulty(RealFileSystem());
    faulty.FailAt(1, false);
    const Ran r = RunWith({b.config()}, faulty);
    EXPECT_TRUE(faulty.failed());
    EXPECT_NE(r.outcome.ExitCode, 200);
  }
  ASSERT_GT(total, 5);
  for (long op = 1; op <= total; ++op) {
    for (bool crash : {false, true}) {
      Board b;
      b.Write(&records);
      b.WriteOldDisplayFiles();
      FaultyFileSystem faulty(RealFileSystem());
      faulty.FailAt(op, crash);
      const Ran r = RunWith({b.config()}, faulty);
      SCOPED_TRACE("operation " + std::to_string(op) + (crash ? " crash" : ""));
      if (!r.outcome.Error.ok()) {
        EXPECT_EQ(r.outcome.ExitCode, r.outcome.Error.code());
        EXPECT_NE(r.outcome.ExitCode, 0);
        EXPECT_NE(r.outcome.ExitCode, 200);
      } else {
        // A failed look for a file counts as the file not being there.
        EXPECT_TRUE(r.outcome.ExitCode == 200 || r.outcome.ExitCode == 13 || r.outcome.ExitCode == 15)
            << r.outcome.ExitCode;
      }
      ASSERT_TRUE(Exists(b.data()));
      const std::string now = Slurp(b.data());
      EXPECT_TRUE(now == old_bytes || now == new_bytes);
      const std::string ans = Slurp(b.ans());
      const std::string asc = Slurp(b.asc());
      EXPECT_TRUE(ans == "old ansi\r\n" || ans == new_ans) << ans.substr(0, 40);
      EXPECT_TRUE(asc == "old ascii\r\n" || asc == new_asc) << asc.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace tkw::maint

namespace tkw::maint {
namespace {

// A template with problems gets one warning line per finding before the
// generating line; the display files are what the generator makes either way.
TEST(MaintTemplateWarnings, OneLinePerFindingAndFilesUnchanged) {
  const std::string sauce = "\x1a" "SAUCE00" + std::string(121, ' ');
  struct Case {
    const char* name;
    std::string template_bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"clean", SampleHeaderTemplate(), {}},
      {"sauce and clear screen", "\x1b[2J" + SampleHeaderTemplate() + sauce,
       [&] {
         std::vector<std::string> w;
         for (const TemplateFinding& f : CheckTemplateBytes("T", "\x1b[2J" + SampleHeaderTemplate() + sauce)) {
           w.push_back(f.text);
         }
         return w;
       }()},
  };
  ASSERT_EQ(cases[1].warnings.size(), 2u);
  for (const Case& c : cases) {
    Board b;
    const auto records = Records({3, 4});
    b.Write(&records);
    ASSERT_TRUE(WriteFileBytes(b.cfg.AnsiInputFile, c.template_bytes).ok());
    const Ran r = RunWith({b.config(), "/F"});
    ASSERT_TRUE(r.outcome.Error.ok()) << r.outcome.Error.Report();
    EXPECT_EQ(r.outcome.ExitCode, exit_code::kBulletinsChanged) << c.name;

    std::string warning_lines;
    for (const std::string& w : c.warnings) {
      // The texts name the file by its configured name.
      warning_lines += Line(text::kWarning, b.cfg.AnsiInputFile + w.substr(1));
    }
    EXPECT_EQ(r.console, kHead + warning_lines + kGeneratingLine) << c.name;

    // The generator copied the template's bytes unchanged.
    const std::string ans = Slurp(b.ans());
    EXPECT_NE(ans.find(c.template_bytes), std::string::npos) << c.name;
    const Expected e = GenerateFor(b, records);
    EXPECT_EQ(Slurp(b.asc()), e.asc) << c.name;
  }
}

}  // namespace
}  // namespace tkw::maint
