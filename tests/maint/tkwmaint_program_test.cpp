// build/tkwmaint as the BBS's nightly event runs it: in the board's
// directory, output redirected, today fixed by a faked clock. Each test makes
// its board in a fresh temporary directory and checks the exit code, the
// console lines and the files byte for byte.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/fileio.h"
#include "common/generator.h"
#include "maint/sample.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/program.h"
#include "tests/support/config_file.h"
#include "tests/support/sample_board.h"

namespace tkw::maint {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFakeNow = "2027-03-01 03:00:00";
const std::uint16_t T = DayNumber(1, 3, 2027);
constexpr int kTimeoutMs = 20000;


std::string Slurp(const std::string& path) {
  std::string bytes;
  Status s = ReadWholeFile(RealFileSystem(), path, &bytes);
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
// closes it; gives up and kills it after the time-out. A run under a tracer
// (strace) says so with traced.
Result RunIn(const std::string& dir, std::vector<std::string> argv, const char* locale = "C.UTF-8",
             bool traced = false, const std::vector<std::string>& env = {}) {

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
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // The leak check at exit cannot run under a tracer.
    if (traced) {
      const char* asan = ::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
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

// tkwmaint on a clock starting at kFakeNow, with a wrapper (strace) running
// it when one is given; the log line is split off the output.
Result RunMaint(const std::string& dir, const std::vector<std::string>& params, const char* locale = "C.UTF-8",
                const std::vector<std::string>& wrapper = {}) {
  std::vector<std::string> argv = wrapper;
  argv.push_back(ptytest::Maint());
  argv.insert(argv.end(), params.begin(), params.end());
  Result r = RunIn(dir, std::move(argv), locale, !wrapper.empty(),
                   ptytest::FakeClockEnv(ptytest::ClockStartingAt(kFakeNow)));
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
  Board() : dir(scratch.path() + "/") {
    EXPECT_FALSE(scratch.path().empty());
    cfg = SampleConfig(T);
  }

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

  ptytest::ScratchDir scratch;  // goes, with the board in it, when the test ends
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
  Status s = GenerateDisplayFiles(RealFileSystem(), other.cfg, other.dir);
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

// Nothing to run: no banner, no clear (a terminal keeps the last run's
// lines), one line pointing to the help.
TEST(TkwmaintProgram, NoParametersEndsWithThirteenAndPointsToHelp) {
  Board b;
  const Result r = RunMaint(b.dir, {});
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(r.out, "tkwmaint: no configuration file named; see tkwmaint --help\n");
  EXPECT_EQ(r.log_line.substr(0, 34), "tkwmaint run of 2027-03-01 03:00:0") << r.log_line;
  EXPECT_NE(r.log_line.find(", no configuration named\n"), std::string::npos) << r.log_line;
}

// A configuration that is not there is named with where the run looked;
// a board's directory given in its place is said to be one, with the file
// in it that was meant.
TEST(TkwmaintProgram, MissingConfigurationSaysWhere) {
  Board b;
  ASSERT_EQ(::mkdir((b.dir + "tkw").c_str(), 0755), 0);
  const std::string at = std::filesystem::path(b.dir).lexically_normal().string();
  const std::pair<std::string, std::string> cases[] = {
      {"NOSUCH.TKW", "tkwmaint: NOSUCH.TKW: configuration file not found (looked for " + at + "NOSUCH.TKW)\n"},
      {b.dir + "NOSUCH.TKW", "tkwmaint: " + b.dir + "NOSUCH.TKW: configuration file not found\n"},
      {"tkw", "tkwmaint: tkw: a directory, not the configuration file (the one in it: tkw/CONFIG.TKW)\n"},
  };
  for (const auto& [name, line] : cases) {
    const Result r = RunMaint(b.dir, {name});
    EXPECT_EQ(r.exit_code, 13) << name;
    EXPECT_TRUE(r.out.ends_with(line)) << r.out;
  }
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
  EXPECT_EQ(help.out.rfind("Usage: tkwmksample [--replace] DIR [BULLETINS]\n", 0), 0u) << help.out;
  // An option it does not know is passed over; without its directory
  // there is no board to make.
  const Result option = RunIn(b.dir, {mksample, "-x"});
  EXPECT_EQ(option.exit_code, 64);
  EXPECT_EQ(option.out.rfind("tkwmksample: -x: no option of tkwmksample, passed over\nUsage: tkwmksample", 0), 0u)
      << option.out;
  EXPECT_TRUE(fs::is_empty(b.dir));
}

// A live board is not a sample: tkwmksample on a directory holding any of a
// board's files writes nothing and says so with code 5, unless --replace is
// given; a new or empty directory gets its board either way.
TEST(TkwmksampleProgram, ABoardAlreadyThereIsReplacedOnlyWhenAsked) {
  const std::string mksample = std::string(TKW_BINARY_DIR) + "/tkwmksample";
  for (const char* present : {"CONFIG.TKW", "bulletin.tkw", "EXHEADER.ANS", "WELCOME1.ASC", "UNSAVED-K3J9X0QWZ1.TXT"}) {
    SCOPED_TRACE(present);
    Board b;
    ASSERT_TRUE(WriteFileBytes(b.file(present), "the callers' own").ok());
    const Result refused = RunIn(b.dir, {mksample, ".", "2"});
    EXPECT_EQ(refused.exit_code, 5) << refused.out;
    EXPECT_EQ(refused.out, "tkwmksample: . already holds a board's files (" +
                               std::string(present == std::string("bulletin.tkw") ? "BULLETIN.TKW" : present) +
                               "): nothing written; tkwmksample --replace . replaces them\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(b.dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{present});
    EXPECT_EQ(Slurp(b.file(present)), "the callers' own");

    const Result replaced = RunIn(b.dir, {mksample, "--replace", ".", "2"});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.out;
    EXPECT_EQ(Slurp(b.file("EXHEADER.ANS")), SampleHeaderTemplate());
    EXPECT_EQ(Slurp(b.file("CONFIG.TKW")).size(), 1209u);
  }
  Board b;
  EXPECT_EQ(RunIn(b.dir, {mksample, "new"}).exit_code, 0);
  EXPECT_EQ(RunIn(b.dir, {mksample, "new", "--replace"}).exit_code, 0);
  fs::create_directory(b.file("empty"));
  EXPECT_EQ(RunIn(b.dir, {mksample, "empty", "0"}).exit_code, 0);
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

// A display file named as another file of the board is refused before any
// file is written: every file stays byte for byte, one line names the clash.
TEST(TkwmaintProgram, DisplayFileNamingAnotherFileOfTheBoardIsRefused) {
  struct Case {
    const char* name;
    const char* ansi;   // AnsiOutputFile
    const char* plain;  // AsciiOutputFile
    bool empty_board;   // no bulletins: the display files would be erased
    int code;
    const char* line;
  };
  const std::vector<Case> cases{
      {"plain as the data file", "WELCOME1.ANS", "BULLETIN.TKW", false, 5,
       "Runtime error 5: BULLETIN.TKW: is the data file BULLETIN.TKW"},
      {"plain as the data file in small letters", "WELCOME1.ANS", "bulletin.tkw", false, 5,
       "Runtime error 5: bulletin.tkw: is the data file BULLETIN.TKW"},
      {"ansi as the data file", "Bulletin.Tkw", "WELCOME1.ASC", false, 5,
       "Runtime error 5: Bulletin.Tkw: is the data file BULLETIN.TKW"},
      {"plain as the configuration", "WELCOME1.ANS", "CONFIG.TKW", false, 5,
       "Runtime error 5: CONFIG.TKW: is the configuration CONFIG.TKW"},
      {"plain as the template", "WELCOME1.ANS", ".\\EXHEADER.ANS", false, 5,
       "Runtime error 5: .\\EXHEADER.ANS: is the header template EXHEADER.ANS"},
      {"ansi as the template", "exheader.ans", "WELCOME1.ASC", false, 15,
       "EXHEADER.ANS: header template not copied to exheader.ans: is the file to be written"},
      {"both alike", "WELCOME1.ANS", "welcome1.ans", false, 5,
       "Runtime error 5: welcome1.ans: is the ANSI display file WELCOME1.ANS"},
      {"a link to the data file", "WELCOME1.ANS", "LINK.ASC", false, 5,
       "Runtime error 5: LINK.ASC: is the data file BULLETIN.TKW"},
      {"an empty board erasing the configuration", "WELCOME1.ANS", "config.tkw", true, 5,
       "Runtime error 5: config.tkw: is the configuration CONFIG.TKW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    b.cfg.AnsiOutputFile = c.ansi;
    b.cfg.AsciiOutputFile = c.plain;
    const auto records = c.empty_board ? std::vector<BulletinRecord>{} : Records({1, 2});
    b.Write(&records);
    b.WriteOldDisplayFiles();
    fs::create_symlink(b.file("BULLETIN.TKW"), b.file("LINK.ASC"));
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* f : {"BULLETIN.TKW", "CONFIG.TKW", "EXHEADER.ANS", "WELCOME1.ANS", "WELCOME1.ASC"}) {
      before.emplace_back(f, Slurp(b.file(f)));
    }
    const Result r = RunMaint(b.dir, {"CONFIG.TKW", "/F"});
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(r.out.find(std::string("\n") + c.line + "\n"), std::string::npos) << r.out;
    for (const auto& [f, bytes] : before) EXPECT_EQ(Slurp(b.file(f.c_str())), bytes) << f;
  }
}

// NUL, as a DOS sysop switches an output off, makes no file on Linux either:
// the output goes to /dev/null, which no run erases.
TEST(TkwmaintProgram, NulAsADisplayFileNameWritesNoFile) {
  const std::pair<const char*, const char*> spellings[] = {
      {"NUL", "nul"}, {"Nul.ans", "NUL.ASC"}, {"C:\\RA\\NUL", "./nul:"}, {"/srv/bbs/nul.x", "sub/NuL"}};
  for (const auto& [ansi, plain] : spellings) {
    SCOPED_TRACE(ansi);
    Board b;
    b.cfg.AnsiOutputFile = ansi;
    b.cfg.AsciiOutputFile = plain;
    const auto records = Records({3});
    b.Write(&records);
    const auto before = std::distance(fs::directory_iterator(b.dir), fs::directory_iterator());
    EXPECT_EQ(RunMaint(b.dir, {"CONFIG.TKW", "/F"}).exit_code, 200);
    EXPECT_EQ(RunMaint(b.dir, {"CONFIG.TKW", "/LAST"}).exit_code, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(b.dir), fs::directory_iterator()), before - 1);  // the data file went
    EXPECT_FALSE(fs::exists("/srv/bbs/nul.x"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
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

// A template that cannot be copied: code 15 before the compaction, one line
// naming the template and the cause, the data file and the display files as
// they were, so the expired bulletin goes on a night the template is back.
// Pipes, devices and huge files end at once, though the run holds the data
// file's lock while it opens the template. The first case is the nightly
// event that names the configuration from another directory.
TEST(TkwmaintProgram, TemplateNotCopyableEndsWithFifteenAndALineNamingIt) {
  struct Case {
    const char* name;
    std::string template_name;                 // as the configuration names it
    std::function<bool(const Board&)> make;    // false: skip the case
    const char* cause;
  };
  const std::vector<Case> cases{
      {"missing", "EXHEADER.ANS", [](const Board& b) { return fs::remove(b.file("EXHEADER.ANS")); },
       "No such file or directory"},
      {"a directory", "EXHEADER.ANS",
       [](const Board& b) { return fs::remove(b.file("EXHEADER.ANS")) && fs::create_directory(b.file("EXHEADER.ANS")); },
       "is a directory"},
      // Root reads a file of mode 000 all the same; the case needs a user
      // the permission bits bind.
      {"unreadable", "EXHEADER.ANS",
       [](const Board& b) { return ::geteuid() != 0 && ::chmod(b.file("EXHEADER.ANS").c_str(), 0) == 0; },
       "Permission denied"},
      {"a FIFO", "FIFO.ANS", [](const Board& b) { return ::mkfifo(b.file("FIFO.ANS").c_str(), 0644) == 0; },
       "not a regular file"},
      {"the zero device", "/dev/zero", [](const Board&) { return true; }, "not a regular file"},
      {"a 3 GB sparse file", "HUGE.ANS",
       [](const Board& b) {
         return WriteFileBytes(b.file("HUGE.ANS"), "").ok() && ::truncate(b.file("HUGE.ANS").c_str(), 3LL << 30) == 0;
       },
       "3221225472 bytes, more than the 4 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    b.cfg.AnsiInputFile = c.template_name;
    const auto records = Records({-1, 5});
    b.Write(&records);
    b.WriteOldDisplayFiles();
    if (!c.make(b)) {
      std::printf("skipped \"%s\": running as root, which reads any file\n", c.name);
      continue;
    }
    const bool elsewhere = &c == &cases.front();
    ptytest::ScratchDir other;
    const auto start = std::chrono::steady_clock::now();
    const Result r = elsewhere ? RunMaint(other.path(), {b.file("CONFIG.TKW")}) : RunMaint(b.dir, {"CONFIG.TKW"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(r.exit_code, 15);
    const std::string head = kHead + "\n" + Search(1);
    ASSERT_TRUE(r.out.starts_with(head)) << r.out;
    const std::string line = r.out.substr(head.size());
    const std::string names = c.template_name + ": header template not copied to ";
    EXPECT_NE(line.find(names), std::string::npos) << line;
    EXPECT_NE(line.find("WELCOME1.ANS: "), std::string::npos) << line;
    EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile(records));
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 0);
    EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
    EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
  }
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

// A configuration the setup could not have written (all 0xFF, or one field
// out of its range) is refused naming the field, before any file of the
// board is removed, compacted or written: the directory is as it was.
TEST(TkwmaintProgram, AGarbageConfigurationIsRefusedAndNothingChanges) {
  const struct {
    const char* name;
    std::function<void(ConfigRecord&)> spoil;  // null: every byte 0xFF
    const char* line;
  } cases[] = {
      {"all 0xFF", nullptr, "CONFIG.TKW: damaged: Bulletins per User is 65535, the setup takes 1 to 200"},
      {"days 0", [](ConfigRecord& c) { c.DaysToExpiration = 0; }, "CONFIG.TKW: damaged: Days to Expiration is 0"},
      {"a binary display name", [](ConfigRecord& c) { c.AsciiOutputFile = "W\x01\xFE"; },
       "CONFIG.TKW: damaged: the ASCII output file's name has the byte 0x01 at 2"},
      {"prompt row 30", [](ConfigRecord& c) { c.ItemY[7] = 30; }, "CONFIG.TKW: damaged: the Prompts row is 30"},
      // Once told "configuration file not found", with the file right there.
      {"no data file name", [](ConfigRecord& c) { c.BulletinFileName = ""; },
       "CONFIG.TKW: damaged: the data file's name is empty"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"", "/F"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      Board b;
      const auto records = Records({-1, 5});
      // The board's files are there under their good names; only the
      // configuration is spoilt.
      b.Write(&records);
      b.WriteOldDisplayFiles();
      if (c.spoil) {
        c.spoil(b.cfg);
        ASSERT_TRUE(WriteConfigFile(b.file("CONFIG.TKW"), b.cfg).ok());
      } else {
        ASSERT_TRUE(WriteFileBytes(b.file("CONFIG.TKW"), std::string(1209, '\xFF')).ok());
      }
      std::vector<std::pair<std::string, std::string>> before;
      for (const auto& e : fs::directory_iterator(b.dir)) before.emplace_back(e.path().filename(), Slurp(e.path()));
      std::vector<std::string> params{"CONFIG.TKW"};
      if (*mode != 0) params.push_back(mode);
      const Result r = RunMaint(b.dir, params);
      EXPECT_EQ(r.exit_code, 100) << r.out;
      EXPECT_NE(r.out.find("Runtime error 100: " + std::string(c.line)), std::string::npos) << r.out;
      std::vector<std::pair<std::string, std::string>> after;
      for (const auto& e : fs::directory_iterator(b.dir)) after.emplace_back(e.path().filename(), Slurp(e.path()));
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before);
    }
  }
}

// A data file whose count disagrees with its records, either way, or that
// ends in a torn record, is damaged: every mode reports it with code 100
// and changes nothing, neither the data file nor the display files. A count
// of 0 before whole records once erased them all as "no bulletins".
TEST(TkwmaintProgram, ADamagedCountChangesNothingInAnyMode) {
  const auto records = Records({-1, 5, 6});  // the oldest has expired
  const std::string whole = EncodeDataFile(records);
  auto with_count = [&](int count, std::string tail = "") {
    std::string bytes = whole;
    bytes[1] = static_cast<char>(count);
    return bytes + tail;
  };
  const struct {
    const char* name;
    std::string data;
    int code;
  } files[] = {
      {"count 0, three records", with_count(0), 100},
      {"count below the records", with_count(1), 100},
      {"count above the records", with_count(5), 100},
      {"count right, a torn record behind", with_count(3, std::string(900, 'x')), 100},
      {"count below, a torn record behind", with_count(2, "xyz"), 100},
      {"count right", with_count(3), 0},
  };
  const std::vector<std::vector<std::string>> modes = {
      {"CONFIG.TKW"}, {"CONFIG.TKW", "/F"}, {"CONFIG.TKW", "/LAST"}, {"CONFIG.TKW", "2"}};
  for (const auto& f : files) {
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(f.name) + ", " + mode.back());
      Board b;
      b.Write(nullptr);
      b.WriteOldDisplayFiles();
      ASSERT_TRUE(WriteFileBytes(b.file("BULLETIN.TKW"), f.data).ok());
      const Result r = RunMaint(b.dir, mode);
      if (f.code == 0) {
        EXPECT_EQ(r.exit_code, 200) << r.out;
        continue;
      }
      EXPECT_EQ(r.exit_code, f.code) << r.out;
      EXPECT_NE(r.out.find("Runtime error 100: "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("BULLETIN.TKW: damaged: the header counts"), std::string::npos) << r.out;
      EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), f.data);
      EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
      EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
    }
  }
}

// A door (or another run) stopped while it holds the data file's lock: the
// run gives up at its bound with a line that says so, and changes nothing.
// The clock runs a hundred times fast, so the 30 seconds pass in 0.3.
TEST(TkwmaintProgram, ALockHeldPastTheBoundEndsTheRunWithNothingChanged) {
  Board b;
  const auto records = Records({-1, 5});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const std::string data = Slurp(b.file("BULLETIN.TKW"));
  const int holder = ::open(b.file("BULLETIN.TKW.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  for (const char* mode : {"", "/F"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> argv{ptytest::Maint(), "CONFIG.TKW"};
    if (*mode != 0) argv.push_back(mode);
    const Result r = RunIn(b.dir, argv, "C.UTF-8", false, ptytest::FakeClockEnv(ptytest::kHundredfoldClock));
    EXPECT_EQ(r.exit_code, 5) << r.out;
    EXPECT_NE(r.out.find("Runtime error 5: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("locked by another program"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), data);
    EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
    EXPECT_EQ(Slurp(b.file("WELCOME1.ASC")), "old ascii\r\n");
  }
  ::close(holder);
}

// The nightly event runs as root, the door as the BBS's user: the run keeps
// the owner, group and rights of the files it replaces, or every later door
// would be refused the data file, and the BBS its display files.
TEST(TkwmaintProgram, ARunAsRootKeepsOwnerGroupAndRightsOfEveryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  const struct group* nogroup = ::getgrnam("nogroup");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nogroup != nullptr ? nogroup->gr_gid : 65534;
  Board b;
  const auto records = Records({-1, 5, 6});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const struct {
    const char* name;
    mode_t mode;
  } files[] = {{"BULLETIN.TKW", 0660}, {"WELCOME1.ANS", 0640}, {"WELCOME1.ASC", 0604}};
  for (const auto& f : files) {
    ASSERT_EQ(::chown(b.file(f.name).c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(b.file(f.name).c_str(), f.mode), 0);
  }
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"});
  EXPECT_EQ(r.exit_code, 200) << r.out;
  EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), EncodeDataFile({records[1], records[2]}));
  ExpectRegeneratedFrom(b, {records[1], records[2]});
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    struct stat st {};
    ASSERT_EQ(::stat(b.file(f.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, f.mode);
    EXPECT_FALSE(fs::exists(b.file(f.name) + ".tmp"));
  }
}

// A board directory others may write, and a display file one of them has
// made a link to a root-only file: the nightly run as root refuses the link
// with a line naming it, before anything is removed or written, and the file
// behind it keeps its bytes. Its expired bulletin stays until the sysop has
// seen to the link.
TEST(TkwmaintProgram, APlantedDisplayFileLinkIsRefusedAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  Board b;
  Board elsewhere;
  const auto records = Records({-1, 5});
  b.Write(&records);
  b.WriteOldDisplayFiles();
  const std::string data = Slurp(b.file("BULLETIN.TKW"));
  const std::string secret = elsewhere.file("root-only");
  ASSERT_TRUE(WriteFileBytes(secret, "root's own\n").ok());
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  fs::remove(b.file("WELCOME1.ASC"));
  ASSERT_EQ(::symlink(secret.c_str(), b.file("WELCOME1.ASC").c_str()), 0);
  ASSERT_EQ(::lchown(b.file("WELCOME1.ASC").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(b.scratch.path().c_str(), 01777), 0);
  for (const char* mode : {"", "/F"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> params{"CONFIG.TKW"};
    if (*mode != 0) params.push_back(mode);
    const Result r = RunMaint(b.dir, params);
    EXPECT_EQ(r.exit_code, 5) << r.out;
    EXPECT_NE(r.out.find("Runtime error 5: WELCOME1.ASC: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("symbolic link to " + secret), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(secret), "root's own\n");
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Slurp(b.file("BULLETIN.TKW")), data);
    EXPECT_EQ(Slurp(b.file("WELCOME1.ANS")), "old ansi\r\n");
    EXPECT_TRUE(fs::is_symlink(b.file("WELCOME1.ASC")));
  }
}

// A data file shared through a symbolic link: the compacted records go into
// the shared file, and the board's link stays a link to it.
TEST(TkwmaintProgram, ALinkedDataFileStaysALinkAndItsTargetIsCompacted) {
  Board b;
  Board shared;
  const auto records = Records({-1, 5, -2, 6});
  b.Write(&records);
  fs::rename(b.file("BULLETIN.TKW"), shared.file("SHARED.TKW"));
  ASSERT_EQ(::chmod(shared.file("SHARED.TKW").c_str(), 0640), 0);
  ASSERT_EQ(::symlink(shared.file("SHARED.TKW").c_str(), b.file("BULLETIN.TKW").c_str()), 0);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"});
  EXPECT_EQ(r.exit_code, 200) << r.out;
  EXPECT_TRUE(fs::is_symlink(b.file("BULLETIN.TKW")));
  EXPECT_EQ(fs::read_symlink(b.file("BULLETIN.TKW")), shared.file("SHARED.TKW"));
  const std::vector<BulletinRecord> kept{records[1], records[3]};
  EXPECT_EQ(Slurp(shared.file("SHARED.TKW")), EncodeDataFile(kept));
  struct stat st {};
  ASSERT_EQ(::stat(shared.file("SHARED.TKW").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectRegeneratedFrom(b, kept);
  std::vector<std::string> beside_the_target;  // no new file left behind, the lock beside its data file
  for (const auto& entry : fs::directory_iterator(shared.dir)) beside_the_target.push_back(entry.path().filename());
  std::sort(beside_the_target.begin(), beside_the_target.end());
  EXPECT_EQ(beside_the_target, (std::vector<std::string>{"SHARED.TKW", "SHARED.TKW.lck"}));
  EXPECT_FALSE(b.has("BULLETIN.TKW.tmp"));
}

// The nightly run killed at each of its writes in turn (kill -9 as the write
// starts), and failed there as on a full disk: the data file and both display
// files are each the old file or the new one, whole, never cut short.
TEST(TkwmaintProgram, KilledOrFullAtAnyWriteLeavesEachFileOldOrNew) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  std::vector<int> expiry(120, 5);
  expiry[3] = -1;
  const auto records = Records(expiry);
  std::string old_data, new_data, new_ansi, new_ascii;
  long writes = 0;
  {
    Board b;
    b.Write(&records);
    b.WriteOldDisplayFiles();
    old_data = Slurp(b.file("BULLETIN.TKW"));
    const std::string log = b.file("strace.log");
    const Result r = RunMaint(b.dir, {"CONFIG.TKW"}, "C.UTF-8", {"strace", "-f", "-qq", "-o", log, "-e", "trace=write"});
    ASSERT_EQ(r.exit_code, 200) << r.out;
    new_data = Slurp(b.file("BULLETIN.TKW"));
    new_ansi = Slurp(b.file("WELCOME1.ANS"));
    new_ascii = Slurp(b.file("WELCOME1.ASC"));
    const std::string traced = Slurp(log);
    for (std::size_t at = traced.find("write("); at != std::string::npos; at = traced.find("write(", at + 1)) ++writes;
  }
  ASSERT_NE(new_data, old_data);
  ASSERT_GT(new_ansi.size(), 65536u);  // more than one block of output
  ASSERT_GT(writes, 8);
  for (const std::string action : {"signal=SIGKILL", "error=ENOSPC"}) {
    for (long k = 1; k <= writes; ++k) {
      SCOPED_TRACE(action + " at write " + std::to_string(k));
      Board b;
      b.Write(&records);
      b.WriteOldDisplayFiles();
      const Result r = RunMaint(b.dir, {"CONFIG.TKW"}, "C.UTF-8",
                                {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                 "inject=write:" + action + ":when=" + std::to_string(k)});
      const std::string data = Slurp(b.file("BULLETIN.TKW"));
      const std::string ansi = Slurp(b.file("WELCOME1.ANS"));
      const std::string ascii = Slurp(b.file("WELCOME1.ASC"));
      EXPECT_TRUE(data == old_data || data == new_data) << data.size() << " bytes";
      EXPECT_TRUE(ansi == "old ansi\r\n" || ansi == new_ansi) << ansi.size() << " bytes";
      EXPECT_TRUE(ascii == "old ascii\r\n" || ascii == new_ascii) << ascii.size() << " bytes";
      if (r.exit_code == 200) {
        EXPECT_EQ(data, new_data);
        EXPECT_EQ(ansi, new_ansi);
        EXPECT_EQ(ascii, new_ascii);
      }
    }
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

// Redirected, the lines come out in the locale's character set; a locale
// that names none (cron's empty environment, LANG=C) gets UTF-8, so grep
// reads the log as text.
TEST(TkwmaintProgram, RedirectedOutputInTheLocalesCharsetOrUtf8) {
  const std::pair<const char*, bool> locales[] = {{"xx_YY.ISO-8859-1", false}, {"C", true}, {"", true}};
  for (const auto& [locale, utf8] : locales) {
    SCOPED_TRACE(locale);
    Board b;
    const auto records = Records({2});
    b.Write(&records);
    b.WriteOldDisplayFiles();
    const Result r = RunMaint(b.dir, {"CONFIG.TKW"}, locale);
    EXPECT_EQ(r.exit_code, 0);
    const std::string sq = utf8 ? kSq : "\xFE";
    EXPECT_EQ(r.out, " Tackwright v1.50 " + sq + " Bulletins for the BBS \n\n " + sq + sq +
                         " Daily Bulletin Maintenance " + sq + sq + " \n\n" + sq +
                         " Searching for expired bulletins...0 found.\n" + sq +
                         " No bulletins expire today.  Leaving existing bulletin files.\n");
  }
}

// On a terminal, read through a terminal emulator as the sysop would see it.
std::unique_ptr<ptytest::PtySession> StartOnTerminal(const Board& b, const std::vector<std::string>& params,
                                                     const std::string& lang) {
  ptytest::PtyOptions options;
  options.argv = {ptytest::Maint()};
  options.argv.insert(options.argv.end(), params.begin(), params.end());
  options.cwd = b.dir;
  options.lang = lang;
  ptytest::AddFakeClock(&options.env, ptytest::ClockStartingAt(kFakeNow));
  return ptytest::StartProgram(options);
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
