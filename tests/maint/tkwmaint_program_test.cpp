// build/tkwmaint as the BBS's nightly event runs it: in the board's
// directory, output redirected, today fixed with faketime. Each test makes
// its board in a fresh temporary directory and checks the exit code, the
// console lines and the files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/fileio.h"
#include "common/generator.h"
#include "maint/sample.h"
#include "tests/harness/pty_session.h"

namespace tkw::maint {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFakeNow = "2027-03-01 03:00:00";
const std::uint16_t T = DayNumber(1, 3, 2027);
constexpr int kTimeoutMs = 20000;

std::string Program() { return std::string(TKW_BINARY_DIR) + "/tkwmaint"; }

std::string Slurp(const std::string& path) {
  std::string bytes;
  Status s = ReadWholeFile(path, &bytes);
  EXPECT_TRUE(s.ok()) << s.Report();
  return bytes;
}

struct Result {
  int exit_code = -1;
  std::string out;  // standard output and standard error together
  // The run's first line in a log (date, time, configuration), taken off out.
  std::string log_line;
};

// Runs argv in dir with its output into a pipe, reading until the program
// closes it; gives up and kills it after the time-out.
Result RunIn(const std::string& dir, std::vector<std::string> argv, const char* locale = "C.UTF-8") {

  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], 1);
    ::dup2(p[1], 2);
    ::close(p[0]);
    ::close(p[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("LC_ALL", locale, 1);
    // libfaketime goes first in the library list; the sanitizer runtime of
    // an instrumented build must be told that this is fine.
    const char* asan = ::getenv("ASAN_OPTIONS");
    std::string asan_options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(p[1]);

  Result r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "tkwmaint did not finish within " << kTimeoutMs << " ms";
      ::kill(pid, SIGKILL);
      break;
    }
    struct pollfd pfd {
      p[0], POLLIN, 0
    };
    const int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (n <= 0) continue;
    char buf[4096];
    const ssize_t got = ::read(p[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// tkwmaint under faketime; the log line is split off the output.
Result RunMaint(const std::string& dir, const std::vector<std::string>& params, const char* locale = "C.UTF-8") {
  std::vector<std::string> argv{"faketime", kFakeNow, Program()};
  argv.insert(argv.end(), params.begin(), params.end());
  Result r = RunIn(dir, std::move(argv), locale);
  const std::size_t end = r.out.find('\n');
  if (r.out.rfind("tkwmaint run of ", 0) == 0 && end != std::string::npos) {
    r.log_line = r.out.substr(0, end + 1);
    r.out.erase(0, end + 1);
  }
  return r;
}

// A board directory with the default configuration and template.
class Board {
 public:
  Board() {
    std::string pattern = "/tmp/tkwmaint_prog.XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
    cfg = SampleConfig(T);
  }
  ~Board() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  void Write(const std::vector<BulletinRecord>* records) {
    ASSERT_TRUE(WriteConfigFile(dir + "CONFIG.TKW", cfg).ok());
    ASSERT_TRUE(WriteFileBytes(dir + "EXHEADER.ANS", SampleHeaderTemplate()).ok());
    if (records != nullptr) {
      ASSERT_TRUE(WriteFileBytes(dir + "BULLETIN.TKW", EncodeDataFile(*records)).ok());
    }
  }
  void WriteOldDisplayFiles() {
    ASSERT_TRUE(WriteFileBytes(dir + "WELCOME1.ANS", "old ansi\r\n").ok());
    ASSERT_TRUE(WriteFileBytes(dir + "WELCOME1.ASC", "old ascii\r\n").ok());
  }
  std::string file(const char* name) const { return dir + name; }
  bool has(const char* name) const { return fs::exists(dir + name); }

  std::string dir;
  ConfigRecord cfg;
};

std::vector<BulletinRecord> Records(const std::vector<int>& expires_offsets) {
  std::vector<BulletinRecord> out;
  for (std::size_t i = 0; i < expires_offsets.size(); ++i) {
    out.push_back(SampleBulletin(static_cast<int>(i), static_cast<std::uint16_t>(T - 30),
                                 static_cast<std::uint16_t>(T + expires_offsets[i])));
  }
  return out;
}

// The display files the generator makes of exactly these records.
void ExpectRegeneratedFrom(const Board& b, const std::vector<BulletinRecord>& kept) {
  Board other;
  other.cfg = b.cfg;
  other.cfg.AnsiInputFile = other.dir + "EXHEADER.ANS";
  other.cfg.AnsiOutputFile = other.dir + "WELCOME1.ANS";
  other.cfg.AsciiOutputFile = other.dir + "WELCOME1.ASC";
  other.Write(&kept);
  Status s = GenerateDisplayFiles(other.cfg, other.dir);
  ASSERT_TRUE(s.ok()) << s.Report();
  EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), Slurp(other.file("WELCOME1.ANS")));
  EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), Slurp(other.file("WELCOME1.ASC")));
}

const std::string kSq = "\u25A0";  // byte 254 of CP437 on a UTF-8 console
const std::string kHead = " Tackwright v1.50 " + kSq + " Bulletins for the BBS \n\n " + kSq + kSq +
                          " Daily Bulletin Maintenance " + kSq + kSq + " \n";
std::string Search(int found) {
  return kSq + " Searching for expired bulletins..." + std::to_string(found) + " found.\n";
}
const std::string kRemoving = kSq + " Removing expired bulletins from file...done!\n";
const std::string kGenerating = kSq + " Generating the bulletins...done!\n";
const std::string kNoneExpire = kSq + " No bulletins expire today.  Leaving existing bulletin files.\n";
const std::string kNoneLeft = kSq + " No bulletins exist to generate today!  Removing bulletin files.\n";

// ---------------------------------------------------------------------------

TEST(TkwmaintProgram, NoParametersEndsWithThirteenAfterTheBannerAndPointsToHelp) {
  Board b;
  const Result r = RunMaint(b.dir, {});
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(r.out, kHead + "tkwmaint: no configuration file named; see tkwmaint --help\n");
  EXPECT_EQ(r.log_line.substr(0, 34), "tkwmaint run of 2027-03-01 03:00:0") << r.log_line;
  EXPECT_NE(r.log_line.find(", no configuration named\n"), std::string::npos) << r.log_line;
}

// A log of many nights: each run starts with its date, time and
// configuration; /F as the first parameter names CONFIG.TKW.
TEST(TkwmaintProgram, RedirectedRunStartsWithItsDateTimeAndConfiguration) {
  Board b;
  const auto records = Records({3});
  b.Write(&records);
  for (const char* param : {"CONFIG.TKW", "-f"}) {
    const Result r = RunMaint(b.dir, {param, "/F"});
    EXPECT_EQ(r.exit_code, 200) << param;
    EXPECT_EQ(r.log_line.substr(0, 34), "tkwmaint run of 2027-03-01 03:00:0") << r.log_line;
    const std::size_t with = r.log_line.find(" with ");
    ASSERT_NE(with, std::string::npos) << r.log_line;
    EXPECT_EQ(r.log_line.substr(with), " with CONFIG.TKW\n");
    EXPECT_EQ(r.out.substr(0, kHead.size()), kHead);
  }
}

// tkwmksample is the README's way to a sample board; --help must not make
// a board named --help.
TEST(TkwmksampleProgram, HelpPrintsTheUsageAndMakesNothing) {
  Board b;
  const std::string mksample = std::string(TKW_BINARY_DIR) + "/tkwmksample";
  const Result help = RunIn(b.dir, {mksample, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: tkwmksample DIR [BULLETINS]\n", 0), 0u) << help.out;
  const Result option = RunIn(b.dir, {mksample, "-x"});
  EXPECT_EQ(option.exit_code, 2);
  EXPECT_EQ(option.out.rfind("Usage: tkwmksample", 0), 0u) << option.out;
  EXPECT_TRUE(fs::is_empty(b.dir));
}

TEST(TkwmaintProgram, MissingDataFileEndsWithThirteenAndKeepsDisplayFiles) {
  Board b;
  b.Write(nullptr);
  b.WriteOldDisplayFiles();
  const Result r = RunMaint(b.dir, {"CONFIG.TKW", "/F"});
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(r.out, kHead);
  EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
  EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
}

TEST(TkwmaintProgram, SlashFAloneMeansConfigInTheCurrentDirectoryAndSearches) {
  Board b;
  const auto records = Records({-1, 0, 1});
  b.Write(&records);
  const Result r = RunMaint(b.dir, {"/f"});
  EXPECT_EQ(r.exit_code, 200);
  EXPECT_EQ(r.out, kHead + "\n" + Search(2) + kRemoving + kGenerating);
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile({records[2]}));
  ExpectRegeneratedFrom(b, {records[2]});
}

TEST(TkwmaintProgram, ForceRegeneratesWithoutSearching) {
  Board b;
  const auto records = Records({1, 2, 3});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const Result r = RunMaint(b.dir, {"CONFIG.TKW", "/F"});
  EXPECT_EQ(r.exit_code, 200);
  EXPECT_EQ(r.out, kHead + "\n" + kGenerating);
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile(records));
  ExpectRegeneratedFrom(b, records);
}

TEST(TkwmaintProgram, ForceOnAnEmptyDataFileErasesAllThree) {
  Board b;
  const std::vector<BulletinRecord> none;
  b.Write(&none);
  b.WriteOldDisplayFiles();
  const Result r = RunMaint(b.dir, {"config.tkw", "/F"});  // the name is found ignoring case
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kHead + "\n" + kNoneLeft);
  EXPECT_FALSE(b.has("BULLETIN.TKW"));
  EXPECT_FALSE(b.has("WELCOME1.ANS"));
  EXPECT_FALSE(b.has("WELCOME1.ASC"));
  EXPECT_TRUE(b.has("CONFIG.TKW"));
  EXPECT_TRUE(b.has("EXHEADER.ANS"));
}

TEST(TkwmaintProgram, DisplayNumbersOneAndThreeOfFive) {
  Board b;
  const auto records = Records({1, 2, 3, 4, 5});
  b.Write(&records);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW", "1", "3"});
  EXPECT_EQ(r.exit_code, 200);
  EXPECT_EQ(r.out, kHead + "\n" + Search(2) + kRemoving + kGenerating);
  const std::vector<BulletinRecord> kept{records[0], records[1], records[3]};
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile(kept));
  ExpectRegeneratedFrom(b, kept);
}

TEST(TkwmaintProgram, LastRemovesOnlyTheNewest) {
  Board b;
  const auto records = Records({1, 2, 3});
  b.Write(&records);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW", "/Last", "0", "9", "word"});
  EXPECT_EQ(r.exit_code, 200);
  EXPECT_EQ(r.out, kHead + "\n" + Search(1) + kRemoving + kGenerating);
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile({records[0], records[1]}));
}

TEST(TkwmaintProgram, AllExpiredErasesTheFiles) {
  Board b;
  const auto records = Records({0, -1, -40});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kHead + "\n" + Search(3) + kRemoving + kNoneLeft);
  EXPECT_FALSE(b.has("BULLETIN.TKW"));
  EXPECT_FALSE(b.has("WELCOME1.ANS"));
  EXPECT_FALSE(b.has("WELCOME1.ASC"));
  EXPECT_FALSE(b.has("BULLETIN.TKW.tmp"));
}

TEST(TkwmaintProgram, NothingExpiredLeavesTheFilesAndTheirDates) {
  Board b;
  const auto records = Records({1, 2});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  struct stat before {};
  ASSERT_EQ(::stat(b.file("WELCOME1.ANS").c_str(), &before), 0);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW", "0", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kHead + "\n" + Search(0) + kNoneExpire);
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile(records));
  EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
  EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(b.file("WELCOME1.ANS").c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(TkwmaintProgram, TemplateMissingEndsWithFifteenAfterCompaction) {
  Board b;
  const auto records = Records({-1, 5});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  fs::remove(b.file("EXHEADER.ANS"));
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"});
  EXPECT_EQ(r.exit_code, 15);
  EXPECT_EQ(r.out, kHead + "\n" + Search(1) + kRemoving + kSq + " Generating the bulletins...\n");
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile({records[1]}));
  EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
}

TEST(TkwmaintProgram, FailedFileOperationEndsWithItsErrorNumberAndOneLine) {
  struct Case {
    const char* name;
    std::string config_bytes;  // empty: a sound configuration
    bool count_too_high;
  };
  const std::vector<Case> cases{
      {"short configuration", std::string(1000, '\0'), false},
      {"count beyond the records", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const auto records = Records({-1, 5});
    b.Write(&records);
    std::string data = Slurp(b.file("BULLETIN.TKW"));
    if (!c.config_bytes.empty()) {
      ASSERT_TRUE(WriteFileBytes(b.file("CONFIG.TKW"), c.config_bytes).ok());
    }
    if (c.count_too_high) {
      data[1] = 7;
      ASSERT_TRUE(WriteFileBytes(b.file("BULLETIN.TKW"), data).ok());
    }
    const Result r = RunMaint(b.dir, {"CONFIG.TKW"});
    EXPECT_EQ(r.exit_code, 100);
    ASSERT_TRUE(r.out.starts_with(kHead));
    const std::string tail = r.out.substr(kHead.size());
    EXPECT_NE(tail.find("Runtime error 100: "), std::string::npos) << tail;
    EXPECT_TRUE(tail.ends_with("\n"));
    EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), data);
  }
}

TEST(TkwmaintProgram, HelpAndVersion) {
  Board b;
  const Result help = RunMaint(b.dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: tkwmaint"), std::string::npos);
  const Result version = RunMaint(b.dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("1.50"), std::string::npos);
}

TEST(TkwmaintProgram, RedirectedOutputInCp437UnderANonUtf8Locale) {
  Board b;
  const auto records = Records({2});
  b.Write(&records);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"}, "C");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            " Tackwright v1.50 \xFE Bulletins for the BBS \n\n \xFE\xFE Daily Bulletin Maintenance \xFE\xFE \n\n"
            "\xFE Searching for expired bulletins...0 found.\n"
            "\xFE No bulletins expire today.  Leaving existing bulletin files.\n");
}

// On a terminal, read through a terminal emulator as the sysop would see it.
std::unique_ptr<ptytest::PtySession> StartOnTerminal(const Board& b, const std::vector<std::string>& params,
                                                     const std::string& lang) {
  ptytest::PtyOptions options;
  options.argv = {"faketime", kFakeNow, Program()};
  options.argv.insert(options.argv.end(), params.begin(), params.end());
  options.cwd = b.dir;
  options.lang = lang;
  const char* asan = ::getenv("ASAN_OPTIONS");
  options.env.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  std::string error;
  auto s = ptytest::PtySession::Start(options, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

void ExpectColours(const ptytest::PtySession& s, int row, int from, int to, int fg, int bg) {
  for (int col = from; col <= to; ++col) {
    const ptytest::Cell c = s.CellAt(row, col);
    EXPECT_EQ(c.fg, fg) << "row " << row << " column " << col;
    EXPECT_EQ(c.bg, bg) << "row " << row << " column " << col;
  }
}

TEST(TkwmaintProgram, OnATerminalTheScreenIsClearedPlacedAndColoured) {
  struct Case {
    const char* lang;  // the console's locale; the emulator reads it the same way
  } cases[] = {{"C.UTF-8"}, {"C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    Board b;
    const auto records = Records({-1, 2});
    b.Write(&records);
    auto s = StartOnTerminal(b, {"CONFIG.TKW"}, c.lang);
    ASSERT_TRUE(s);
    const ptytest::ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, 200) << end;
    EXPECT_EQ(s->ScreenRow(1), " Tackwright v1.50 " + kSq + " Bulletins for the BBS") << s->Dump();
    ExpectColours(*s, 1, 1, 42, 15, 4);
    EXPECT_EQ(s->ScreenRow(2), "");
    EXPECT_EQ(s->ScreenRow(3), " " + kSq + kSq + " Daily Bulletin Maintenance " + kSq + kSq) << s->Dump();
    ExpectColours(*s, 3, 1, 34, 14, 0);
    EXPECT_EQ(s->ScreenRow(4), "");
    EXPECT_EQ(s->ScreenRow(5), kSq + " Searching for expired bulletins...1 found.") << s->Dump();
    EXPECT_EQ(s->ScreenRow(6), kSq + " Removing expired bulletins from file...done!");
    EXPECT_EQ(s->ScreenRow(7), kSq + " Generating the bulletins...done!");
    ExpectColours(*s, 5, 1, 10, 7, 0);
    // The terminal is left in its normal colours, the cursor below the lines.
    EXPECT_EQ(s->CursorPosition(), (ptytest::CursorPos{8, 1}));
    EXPECT_TRUE(s->CellAt(8, 1).default_fg);
    EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile({records[1]}));
  }
}

TEST(TkwmaintProgram, OnATerminalAFailureReportsBelowTheTitle) {
  Board b;
  b.Write(nullptr);
  ASSERT_TRUE(WriteFileBytes(b.file("BULLETIN.TKW"), std::string(100, '\0')).ok());  // shorter than its header
  auto s = StartOnTerminal(b, {"CONFIG.TKW"}, "C.UTF-8");
  ASSERT_TRUE(s);
  const ptytest::ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 100) << end;
  EXPECT_EQ(s->ScreenRow(3), " " + kSq + kSq + " Daily Bulletin Maintenance " + kSq + kSq) << s->Dump();
  const std::string screen = s->ScreenText();
  EXPECT_NE(screen.find("Runtime error 100"), std::string::npos) << s->Dump();
  EXPECT_TRUE(s->CellAt(s->CursorPosition().row, 1).default_fg);
}

}  // namespace
}  // namespace tkw::maint
