// build/tkwmaint as the BBS's nightly event runs it: in the board's
// directory, output redirected, today fixed with faketime. Each test makes
// its board in a fresh temporary directory and checks the exit code, the
// console lines and the files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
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
};

// Runs tkwmaint in dir under faketime with its output into a pipe (or a
// terminal with tty set), reading until the program closes it; gives up and
// kills it after the time-out.
Result RunMaint(const std::string& dir, const std::vector<std::string>& params, const char* locale = "C.UTF-8",
           bool tty = false) {
  std::vector<std::string> argv{"faketime", kFakeNow, Program()};
  argv.insert(argv.end(), params.begin(), params.end());

  int out_fd = -1;
  int child_side = -1;
  if (tty) {
    int master = -1;
    int slave = -1;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    out_fd = master;
    child_side = slave;
  } else {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    out_fd = p[0];
    child_side = p[1];
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (tty) ::setsid();
    ::dup2(child_side, 1);
    ::dup2(child_side, 2);
    ::close(child_side);
    ::close(out_fd);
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
  ::close(child_side);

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
      out_fd, POLLIN, 0
    };
    const int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[4096];
    const ssize_t got = ::read(out_fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of the pipe, or EIO once the terminal's last user is gone
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(out_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST(TkwmaintProgram, NoParametersEndsWithThirteenAfterTheBanner) {
  Board b;
  const Result r = RunMaint(b.dir, {});
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(r.out, kHead);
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

TEST(TkwmaintProgram, OnATerminalTheScreenIsClearedPlacedAndColoured) {
  Board b;
  const auto records = Records({-1, 2});
  b.Write(&records);
  const Result r = RunMaint(b.dir, {"CONFIG.TKW"}, "C.UTF-8", /*tty=*/true);
  EXPECT_EQ(r.exit_code, 200);
  // The terminal's own output processing may add a CR to each line end.
  std::string o;
  for (char c : r.out) {
    if (c != '\r') o.push_back(c);
  }
  const auto clear = o.find("\x1b[2J");
  const auto banner = o.find("\x1b[1;1H\x1b[1;37;41m Tackwright v1.50 ");
  const auto title = o.find("\x1b[3;1H\x1b[1;33;40m " + kSq + kSq + " Daily Bulletin Maintenance");
  const auto progress = o.find("\x1b[5;1H" + kSq + " Searching for expired bulletins...1 found.\n");
  ASSERT_NE(clear, std::string::npos) << o;
  ASSERT_NE(banner, std::string::npos) << o;
  ASSERT_NE(title, std::string::npos) << o;
  ASSERT_NE(progress, std::string::npos) << o;
  EXPECT_LT(clear, banner);
  EXPECT_LT(banner, title);
  EXPECT_LT(title, progress);
  EXPECT_NE(o.find(kSq + " Generating the bulletins...done!\n", progress), std::string::npos);
  // The colours are back to normal at the end.
  EXPECT_NE(o.rfind("\x1b[0m"), std::string::npos);
  EXPECT_GT(o.rfind("\x1b[0m"), progress);
}

}  // namespace
}  // namespace tkw::maint
