#include "common/generator.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "common/bulletins.h"
#include "common/dates.h"
#include "tests/support/data_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";

std::string Rule(std::size_t n) { return std::string(n, '\xC4'); }

// A board in a scratch directory: a small text window (columns 2 to 6, rows 7
// and 8) keeps the expected bytes short.
struct Board {
  ScratchDir dir;
  ConfigRecord cfg;
  Board() {
    SetConfigDefaults(&cfg);
    cfg.AnsiInputFile = dir / "EXHEADER.ANS";
    cfg.AnsiOutputFile = dir / "WELCOME1.ANS";
    cfg.AsciiOutputFile = dir / "WELCOME1.ASC";
    cfg.ItemX[8] = 2;
    cfg.ItemY[8] = 7;
    cfg.ItemX[9] = 6;
    cfg.ItemY[9] = 8;
    WriteBytes(dir / "EXHEADER.ANS", "TEMPLATE\r\n");
  }
  std::string home() const { return dir.path() + "/"; }
  void Store(const std::vector<BulletinRecord>& records, int count = -1) {
    BulletinFileHeader h;
    h.BulletinCount = static_cast<std::uint16_t>(count < 0 ? records.size() : static_cast<std::size_t>(count));
    WriteBytes(dir / "BULLETIN.TKW", testing::DataFile(h, records));
  }
  Status Generate() { return GenerateDisplayFiles(RealFileSystem(), cfg, home()); }
  std::string Ansi() const { return ReadBytes(dir / "WELCOME1.ANS"); }
  std::string Plain() const { return ReadBytes(dir / "WELCOME1.ASC"); }
};

BulletinRecord Sample(const std::string& from, const std::string& subject) {
  BulletinRecord r = testing::StoredBulletin(from, subject, DayNumber(8, 1, 1993));
  r.Created = DayNumber(25, 12, 1992);
  const std::string row7 = " Hi   Z";  // column 7 lies outside the window
  const std::string row8 = " \x1b[1mA";
  for (std::size_t i = 0; i < row7.size(); ++i) r.TextGrid.At(7, static_cast<int>(i + 1)) = row7[i];
  for (std::size_t i = 0; i < row8.size(); ++i) r.TextGrid.At(8, static_cast<int>(i + 1)) = row8[i];
  return r;
}

std::string Padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

TEST(GenerateDisplayFiles, NoBulletins) {
  Board b;
  b.Store({});
  ASSERT_TRUE(b.Generate().ok());
  EXPECT_EQ(b.Ansi(), "\x05" + kEsc + "[0m" + kEsc + "[2J" + "TEMPLATE\r\n" + kEsc + "[0m");
  EXPECT_EQ(b.Plain(), "\x05");
}

TEST(GenerateDisplayFiles, OneBulletinByteForByte) {
  Board b;
  b.Store({Sample("John", "   Centred   ")});
  ASSERT_TRUE(b.Generate().ok());

  const std::string ansi =
      "\x05" + kEsc + "[0m" + kEsc + "[2J" + "TEMPLATE\r\n" +
      kEsc + "[2;8H" + kEsc + "[1;37;42m" + Padded("John", 35) +
      kEsc + "[3;8H" + kEsc + "[1;37;42m" + Padded("Everyone", 35) +
      kEsc + "[5;13H" + kEsc + "[1;37;44m" + Padded("   Centred   ", 45) +
      kEsc + "[2;70H" + kEsc + "[1;37;42m" + "12-25-92" + kCrLf +
      kEsc + "[3;70H" + kEsc + "[1;37;42m" + "01-08-93" +
      kEsc + "[5;70H" + kEsc + "[1;37;42m" + "1 of 1" +
      kEsc + "[1;36;40m" + kCrLf + kCrLf + kCrLf +
      kEsc + "[7;2H" + "Hi" + kCrLf +
      kEsc + "[8;2H" + kEsc + "[1mA" + kCrLf +
      kEsc + "[21;3H" + kEsc + "[1;37;44m" + " <ENTER>=Next <S> Aborts " + "\x01" + kCrLf +
      kEsc + "[1;36;40m" + kCrLf +
      kEsc + "[0m";
  EXPECT_EQ(b.Ansi(), ansi);

  const std::string plain =
      "\x05" + kCrLf + kCrLf +
      "\xDA" + Rule(20) + "\xBF" + kCrLf +
      "\xB3 Bulletin  1  of  1 \xB3  By: John" + kCrLf +
      "\xB3 Created:  12-25-92 \xB3  To: Everyone" + kCrLf +
      "\xB3 Expires:  01-08-93 \xB3  Re: Centred" + kCrLf +
      "\xC0" + Rule(20) + "\xC1" + Rule(57) + kCrLf +
      "Hi" + kCrLf +
      "A" + kCrLf +
      Rule(79) + kCrLf +
      " <ENTER>=Next <S> Aborts \x01" + kCrLf +
      kCrLf;
  EXPECT_EQ(b.Plain(), plain);
}

// The part of the ANSI file that clears the window between two bulletins.
std::string Cleared(bool with_ansi) {
  if (with_ansi) return kEsc + "[8;2H" + kEsc + "[K" + kEsc + "[7;2H" + kEsc + "[K" + kCrLf;
  return kEsc + "[7;2H" + "     " + kCrLf + kEsc + "[8;2H" + "     " + kCrLf + kCrLf;
}

TEST(GenerateDisplayFiles, ThreeBulletinsNewestFirstWithTheWindowCleared) {
  for (bool clear_with_ansi : {true, false}) {
    Board b;
    b.cfg.ClearLineWithAnsi = clear_with_ansi;
    b.Store({Sample("Oldest", "one"), Sample("Middle", "two"), Sample("Newest", "three")});
    ASSERT_TRUE(b.Generate().ok());
    const std::string ansi = b.Ansi();
    const std::string plain = b.Plain();

    // Newest first, numbered 1 of 3.
    const auto newest = plain.find("\xB3 Bulletin  1  of  3 \xB3  By: Newest\r\n");
    const auto middle = plain.find("\xB3 Bulletin  2  of  3 \xB3  By: Middle\r\n");
    const auto oldest = plain.find("\xB3 Bulletin  3  of  3 \xB3  By: Oldest\r\n");
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LT(newest, middle);
    EXPECT_LT(middle, oldest);
    EXPECT_NE(ansi.find("1 of 3"), std::string::npos);

    // Two clearings, each between a prompt and the next bulletin's fields.
    const std::string prompt_end = "\x01" + kCrLf + kEsc + "[1;36;40m" + kCrLf;
    const std::string between = prompt_end + Cleared(clear_with_ansi) + kEsc + "[2;8H";
    std::size_t count = 0;
    for (auto at = ansi.find(between); at != std::string::npos; at = ansi.find(between, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << "clear with ANSI " << clear_with_ansi;
    EXPECT_TRUE(ansi.ends_with(prompt_end + kEsc + "[0m"));

    // With an ANSI file the plain text gets its empty line after the last
    // prompt only; later boxes follow two empty lines.
    EXPECT_NE(plain.find(" <ENTER>=Next <S> Aborts \x01\r\n\r\n\r\n\xDA"), std::string::npos);
    EXPECT_EQ(plain.find(" <ENTER>=Next <S> Aborts \x01\r\n\r\n\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(plain.ends_with(" <ENTER>=Next <S> Aborts \x01\r\n\r\n"));
  }
}

TEST(GenerateDisplayFiles, WithoutAnAnsiFileEveryPromptGetsAnEmptyLine) {
  Board b;
  b.cfg.AnsiOutputFile.clear();
  b.Store({Sample("A", "a"), Sample("B", "b")});
  ASSERT_TRUE(b.Generate().ok());
  EXPECT_FALSE(PathExists(b.dir / "WELCOME1.ANS"));
  const std::string prompt = " <ENTER>=Next <S> Aborts \x01\r\n\r\n";
  EXPECT_NE(b.Plain().find(prompt + kCrLf + kCrLf + "\xDA"), std::string::npos);
  EXPECT_TRUE(b.Plain().ends_with(prompt));
}

TEST(GenerateDisplayFiles, AnsiPauseInsteadOfTheBbsCodes) {
  Board b;
  b.cfg.PauseWithBbsCodes = false;
  b.Store({Sample("A", "a")});
  ASSERT_TRUE(b.Generate().ok());
  const std::string pause =
      kEsc + "[s" + kEsc + "[u" + kEsc + "[s" + kEsc + "[u" + kEsc + "[s" + kEsc + "[u" + kEsc + "[s" + kEsc + "[u" +
      kEsc + "[s" + kEsc + "[u" + kEsc + "[s" + kEsc + "[u" + kEsc + "[s" + kEsc;
  ASSERT_EQ(pause.size(), 40u);
  EXPECT_EQ(std::string(kAnsiPauseString), pause);
  EXPECT_NE(b.Ansi().find(" <ENTER>=Next <S> Aborts " + pause + kCrLf), std::string::npos);
  EXPECT_NE(b.Plain().find(Rule(79) + kCrLf + " <ENTER>=Next <S> Aborts \r\n"), std::string::npos);
}

TEST(GenerateDisplayFiles, BoxStaysTwentyTwoWideForEveryNumber) {
  struct Case {
    unsigned n, m;
    const char* line;
  } cases[] = {
      {1, 3, "\xB3 Bulletin  1  of  3 \xB3"},
      {12, 45, "\xB3 Bulletin  12 of 45 \xB3"},
      {1, 999, "\xB3 Bulletin  1  of999 \xB3"},
      {999, 999, "\xB3 Bulletin  999of999 \xB3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.line).size(), 22u);
    Board b;
    b.cfg.AnsiOutputFile.clear();
    b.Store(std::vector<BulletinRecord>(c.m, Sample("X", "x")));
    ASSERT_TRUE(b.Generate().ok());
    EXPECT_NE(b.Plain().find(c.line), std::string::npos) << c.line;
  }
}

TEST(GenerateDisplayFiles, NamesAndSubjectPaddedToTheirWidths) {
  Board b;
  BulletinRecord r = Sample("", "s");
  r.WhoTo = std::string(35, 'T');
  r.Subject = std::string(45, 'S');
  b.Store({r});
  ASSERT_TRUE(b.Generate().ok());
  EXPECT_NE(b.Ansi().find(kEsc + "[2;8H" + kEsc + "[1;37;42m" + std::string(35, ' ') + kEsc + "[3;8H"),
            std::string::npos);
  EXPECT_NE(b.Ansi().find(kEsc + "[1;37;42m" + std::string(35, 'T') + kEsc + "[5;13H"), std::string::npos);
  EXPECT_NE(b.Ansi().find(kEsc + "[1;37;44m" + std::string(45, 'S') + kEsc + "[2;70H"), std::string::npos);
}

TEST(GenerateDisplayFiles, PlainTextToAGivenStandardOutputWhenUnnamed) {
  Board b;
  b.cfg.AsciiOutputFile.clear();
  b.Store({Sample("A", "a")});
  StringSink sink;
  GenerateOptions options;
  options.standard_output = &sink;
  ASSERT_TRUE(GenerateDisplayFiles(RealFileSystem(), b.cfg, b.home(), options).ok());
  EXPECT_TRUE(sink.data().starts_with("\x05\r\n\r\n\xDA"));
}

TEST(GenerateDisplayFiles, StandardOutputThatTakesNothingIsAWriteError) {
  struct Refusing : ByteSink {
    bool Write(std::string_view) override { return false; }
  } sink;
  Board b;
  b.cfg.AsciiOutputFile.clear();
  b.Store({Sample("A", "a")});
  GenerateOptions options;
  options.standard_output = &sink;
  const Status s = GenerateDisplayFiles(RealFileSystem(), b.cfg, b.home(), options);
  EXPECT_EQ(s.code(), dos_error::kDiskWriteError);
  EXPECT_EQ(s.path(), "standard output");
}

// Code 15 is for a template that cannot be read (or is the output itself);
// an output that cannot be made is that file's own error, named with its
// number, and the template is not blamed.
TEST(GenerateDisplayFiles, TemplateThatCannotBeCopied) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    bool template_not_copied;  // the template's failure, not the output's
    StatusKind kind;
    int code;                  // the DOS error of the operation that failed
    const char* named;  // in the report's path
  };
  Board probe;
  constexpr StatusKind kDenied = StatusKind::kAccessDenied;
  const Case cases[] = {
      {"missing template", probe.dir / "NONE.ANS", probe.dir / "WELCOME1.ANS", true, StatusKind::kNotFound, 2, "NONE.ANS"},
      {"same name", probe.dir / "EXHEADER.ANS", probe.dir / "EXHEADER.ANS", true, kDenied, 5, "EXHEADER.ANS"},
      {"same file, other case", probe.dir / "EXHEADER.ANS", probe.dir / "exheader.ans", true, kDenied, 5, "EXHEADER.ANS"},
      {"same file, backslashes", probe.dir / "EXHEADER.ANS", probe.dir.path() + "\\EXHEADER.ANS", true, kDenied, 5,
       "EXHEADER.ANS"},
      {"target in no directory", probe.dir / "EXHEADER.ANS", probe.dir / "NODIR/W.ANS", false, StatusKind::kNotFound,
       3, "NODIR/W.ANS"},
  };
  for (const Case& c : cases) {
    Board b;
    b.cfg.AnsiInputFile = c.input;
    b.cfg.AnsiOutputFile = c.output;
    // The case paths were made for the probe board; point them at this one.
    auto rebase = [&](std::string* p) { p->replace(0, probe.dir.path().size(), b.dir.path()); };
    rebase(&b.cfg.AnsiInputFile);
    rebase(&b.cfg.AnsiOutputFile);
    WriteBytes(b.dir / "WELCOME1.ASC", "old plain");
    b.Store({Sample("A", "a")});
    bool template_not_copied = false;
    const Status s = GenerateDisplayFiles(RealFileSystem(), b.cfg, b.home(), {}, &template_not_copied);
    EXPECT_EQ(template_not_copied, c.template_not_copied) << c.name << ": " << s.Report();
    EXPECT_EQ(s.kind(), c.kind) << c.name << ": " << s.Report();
    EXPECT_EQ(s.code(), c.code) << c.name << ": " << s.Report();
    EXPECT_NE(s.path().find(c.named), std::string::npos) << c.name << ": " << s.Report();
    EXPECT_EQ(b.Plain(), "old plain") << c.name;                       // not touched yet
    EXPECT_EQ(ReadBytes(b.dir / "EXHEADER.ANS"), "TEMPLATE\r\n") << c.name;  // never emptied
  }
}

// A disk that fills while a display file is written: the report names the
// file whose write failed and the cause, with the disk-full number, and both
// display files stay as they were.
TEST(GenerateDisplayFiles, AFullDiskNamesTheFileThatFailed) {
  class FullDisk : public FileSystemWrapper {
   public:
    FullDisk(FileSystem& fs, std::string victim) : FileSystemWrapper(fs), victim_(std::move(victim)) {}
    Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
      Status s = FileSystemWrapper::Open(path, mode, file);
      if (s.ok() && path.ends_with(victim_)) *file = std::make_unique<Full>(std::move(*file), path);
      return s;
    }

   private:
    class Full : public FileWrapper {
     public:
      Full(std::unique_ptr<File> f, std::string path) : FileWrapper(std::move(f)), path_(std::move(path)) {}
      Status Write(const void*, std::size_t) override { return Status::FromErrno(ENOSPC, path_); }

     private:
      std::string path_;
    };
    std::string victim_;
  };
  for (const char* victim : {"WELCOME1.ANS.tmp", "WELCOME1.ASC.tmp"}) {
    SCOPED_TRACE(victim);
    Board b;
    b.Store({Sample("A", "a")});
    WriteBytes(b.dir / "WELCOME1.ANS", "old ansi");
    WriteBytes(b.dir / "WELCOME1.ASC", "old plain");
    FullDisk fs(RealFileSystem(), victim);
    const Status s = GenerateDisplayFiles(fs, b.cfg, b.home());
    EXPECT_EQ(s.code(), 101) << s.Report();
    EXPECT_TRUE(s.path().ends_with(victim)) << s.Report();
    EXPECT_NE(s.cause().find("No space left on device"), std::string::npos) << s.Report();
    EXPECT_EQ(b.Ansi(), "old ansi");
    EXPECT_EQ(b.Plain(), "old plain");
  }
}

TEST(CopyFileWithPrefix, Results) {
  ScratchDir dir;
  const std::string big(5000, 'b');  // more than two blocks
  WriteBytes(dir / "SRC", big);
  EXPECT_EQ(CopyFileWithPrefix(RealFileSystem(), dir / "SRC", dir / "DST", "pre"), 0);
  EXPECT_EQ(ReadBytes(dir / "DST"), "pre" + big);
  EXPECT_EQ(CopyFileWithPrefix(RealFileSystem(), dir / "SRC", dir / "SRC", "x"), 1);
  EXPECT_EQ(CopyFileWithPrefix(RealFileSystem(), dir / "NONE", dir / "DST", "x"), 2);
  EXPECT_EQ(CopyFileWithPrefix(RealFileSystem(), dir / "SRC", dir / "NODIR/DST", "x"), 3);
  EXPECT_EQ(ReadBytes(dir / "SRC"), big);

  FaultyFileSystem fs(RealFileSystem());
  fs.FailAt(6, false);  // open, size, stat, open, write prefix, then the first block's read
  EXPECT_EQ(CopyFileWithPrefix(fs, dir / "SRC", dir / "DST", "x"), 2);
  FaultyFileSystem fs2(RealFileSystem());
  fs2.FailAt(7, false);  // the first block's write
  EXPECT_EQ(CopyFileWithPrefix(fs2, dir / "SRC", dir / "DST", "x"), 4);
}

// Values that no setup screen produces but a damaged file may hold: the
// generator neither crashes nor reads outside the record.
TEST(GenerateDisplayFiles, MalformedConfigurationAndDataFile) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    std::uint8_t item_x, item_y, fg, bg;
    int declared_count;  // -1: the true count
    int code;
  } cases[] = {
      {"window beyond the grid", 0, 0, 255, 255, 0, 0, 255, 255, -1, 0},
      {"window inside out", 70, 20, 3, 2, 200, 200, 16, 8, -1, 0},
      {"count beyond the records", 1, 7, 79, 19, 8, 2, 15, 2, 7, 100},
  };
  for (const Case& c : cases) {
    Board b;
    b.cfg.ItemX[8] = static_cast<std::uint8_t>(c.x1);
    b.cfg.ItemY[8] = static_cast<std::uint8_t>(c.y1);
    b.cfg.ItemX[9] = static_cast<std::uint8_t>(c.x2);
    b.cfg.ItemY[9] = static_cast<std::uint8_t>(c.y2);
    b.cfg.ItemX[1] = c.item_x;
    b.cfg.ItemY[1] = c.item_y;
    b.cfg.ItemFg[1] = c.fg;
    b.cfg.ItemBg[1] = c.bg;
    b.Store({Sample("A", "a"), Sample("B", "b")}, c.declared_count);
    WriteBytes(b.dir / "WELCOME1.ASC", "old plain");
    EXPECT_EQ(b.Generate().code(), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(b.Plain(), "old plain") << c.name;
    }
  }
  // Positions are clamped to the screen, colours to the defined ones.
  Board b;
  b.cfg.ItemX[1] = 0;
  b.cfg.ItemY[1] = 99;
  b.cfg.ItemFg[1] = 31;
  b.Store({Sample("A", "a")});
  ASSERT_TRUE(b.Generate().ok());
  EXPECT_NE(b.Ansi().find(kEsc + "[25;1H" + kEsc + "[1;37;42mA "), std::string::npos);
  // A window of rows 1 to 25 and columns 1 to 80 at most: the screen.
  Board w;
  w.cfg.ItemX[8] = 0;
  w.cfg.ItemY[8] = 0;
  w.cfg.ItemX[9] = 255;
  w.cfg.ItemY[9] = 255;
  w.cfg.ClearLineWithAnsi = false;
  w.Store({Sample("A", "a"), Sample("B", "b")});
  ASSERT_TRUE(w.Generate().ok());
  EXPECT_NE(w.Ansi().find(kEsc + "[25;1H" + kCrLf), std::string::npos);
  EXPECT_EQ(w.Ansi().find(kEsc + "[26;1H"), std::string::npos);
  EXPECT_NE(w.Ansi().find(kEsc + "[25;1H" + std::string(80, ' ') + kCrLf + kCrLf), std::string::npos);
  EXPECT_EQ(w.Ansi().find(std::string(81, ' ')), std::string::npos);
}

// The setup lets the text window reach column 80 and rows 23 to 25 of the
// screen, beyond the 22 x 79 grid: those rows are placed, shown empty and
// cleared like the others, and a row is cleared with X2 - X1 + 1 spaces.
TEST(GenerateDisplayFiles, WindowAtTheScreensEdges) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    bool clear_with_ansi;
    std::string ansi_text, plain_text, cleared;
  };
  const std::string spaces79(79, ' ');
  const Case cases[] = {
      {"to column 80", 2, 7, 80, 8, false,
       kEsc + "[7;2H" + "Hi   Z" + kCrLf + kEsc + "[8;2H" + kEsc + "[1mA" + kCrLf,
       "Hi   Z" + kCrLf + "A" + kCrLf,
       kEsc + "[7;2H" + spaces79 + kCrLf + kEsc + "[8;2H" + spaces79 + kCrLf + kCrLf},
      {"rows 22 to 25", 2, 22, 6, 25, true,
       kEsc + "[22;2H" + kCrLf + kEsc + "[23;2H" + kCrLf + kEsc + "[24;2H" + kCrLf + kEsc + "[25;2H" + kCrLf,
       kCrLf + kCrLf + kCrLf + kCrLf,
       kEsc + "[25;2H" + kEsc + "[K" + kEsc + "[24;2H" + kEsc + "[K" + kEsc + "[23;2H" + kEsc + "[K" + kEsc +
           "[22;2H" + kEsc + "[K" + kCrLf},
      {"column 80 alone", 80, 7, 80, 7, false, kEsc + "[7;80H" + kCrLf, kCrLf, kEsc + "[7;80H" + " " + kCrLf + kCrLf},
      {"inside out", 6, 8, 2, 7, false, "", "", kCrLf},
  };
  for (const Case& c : cases) {
    Board b;
    b.cfg.ItemX[8] = static_cast<std::uint8_t>(c.x1);
    b.cfg.ItemY[8] = static_cast<std::uint8_t>(c.y1);
    b.cfg.ItemX[9] = static_cast<std::uint8_t>(c.x2);
    b.cfg.ItemY[9] = static_cast<std::uint8_t>(c.y2);
    b.cfg.ClearLineWithAnsi = c.clear_with_ansi;
    b.Store({Sample("Older", "o"), Sample("Newer", "n")});
    ASSERT_TRUE(b.Generate().ok()) << c.name;
    const std::string fields_end = "1 of 2" + kEsc + "[1;36;40m" + kCrLf + kCrLf + kCrLf;
    EXPECT_NE(b.Ansi().find(fields_end + c.ansi_text + kEsc + "[21;3H"), std::string::npos) << c.name;
    const std::string prompt_end = "\x01" + kCrLf + kEsc + "[1;36;40m" + kCrLf;
    EXPECT_NE(b.Ansi().find(prompt_end + c.cleared + kEsc + "[2;8H"), std::string::npos) << c.name;
    const std::string box_end = "\xC1" + Rule(57) + kCrLf;
    EXPECT_NE(b.Plain().find(box_end + c.plain_text + Rule(79)), std::string::npos) << c.name;
  }
}

// Every file operation of a run is checked: whichever one fails, the run
// says so.
TEST(GenerateDisplayFiles, EveryFailedOperationIsReported) {
  Board b;
  b.Store({Sample("A", "a"), Sample("B", "b")});
  FaultyFileSystem counting(RealFileSystem());
  ASSERT_TRUE(GenerateDisplayFiles(counting, b.cfg, b.home()).ok());
  const long total = counting.operations();
  ASSERT_GT(total, 8);
  for (long k = 1; k <= total; ++k) {
    FaultyFileSystem fs(RealFileSystem());
    fs.FailAt(k, false);
    const Status s = GenerateDisplayFiles(fs, b.cfg, b.home());
    EXPECT_FALSE(s.ok()) << "operation " << k;
    EXPECT_TRUE(fs.failed());
  }
}

// Regeneration failed at each of its file operations in turn, and killed
// there (every later operation failing): each display file is the old one or
// the finished new one, byte for byte, never a cut-short mix.
TEST(GenerateDisplayFiles, AFailureAtAnyStepLeavesTheOldOrTheNewDisplayFiles) {
  std::vector<BulletinRecord> records;
  for (int i = 0; i < 40; ++i) records.push_back(Sample("From " + std::to_string(i), std::string(40, 's')));
  std::string new_ansi, new_plain;
  {
    Board b;
    b.Store(records);
    ASSERT_TRUE(b.Generate().ok());
    new_ansi = b.Ansi();
    new_plain = b.Plain();
  }
  ASSERT_GT(new_ansi.size(), 4096u);  // more than one block of the copy and the output
  const long total = testing::RunFailingEachOperation([&](FaultyFileSystem& fs) {
    Board b;
    b.Store(records);
    WriteBytes(b.dir / "WELCOME1.ANS", "old ansi\r\n");
    WriteBytes(b.dir / "WELCOME1.ASC", "old plain\r\n");
    const Status s = GenerateDisplayFiles(fs, b.cfg, b.home());
    const std::string ansi = b.Ansi();
    const std::string plain = b.Plain();
    if (!fs.failed()) {
      EXPECT_TRUE(s.ok()) << s.Report();
      EXPECT_EQ(ansi, new_ansi);
      EXPECT_EQ(plain, new_plain);
      return;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(ansi == "old ansi\r\n" || ansi == new_ansi) << ansi.size() << " bytes";
    EXPECT_TRUE(plain == "old plain\r\n" || plain == new_plain) << plain.size() << " bytes";
    if (!fs.crashed()) {
      EXPECT_FALSE(PathExists(b.dir / "WELCOME1.ANS.tmp"));
      EXPECT_FALSE(PathExists(b.dir / "WELCOME1.ASC.tmp"));
    }
  });
  EXPECT_GT(total, 10);
}

// Display files that are no regular files are written into as they are: a
// board that wants no plain-text file names /dev/null, and nothing may be
// renamed over a device.
TEST(GenerateDisplayFiles, ADeviceAsDisplayFileIsWrittenIntoDirectly) {
  for (const bool ansi_too : {false, true}) {
    Board b;
    b.Store({Sample("A", "a")});
    b.cfg.AsciiOutputFile = "/dev/null";
    if (ansi_too) b.cfg.AnsiOutputFile = "/dev/null";
    const Status s = b.Generate();
    EXPECT_TRUE(s.ok()) << s.Report();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_FALSE(PathExists("/dev/null.tmp"));
    if (!ansi_too) {
      EXPECT_TRUE(b.Ansi().starts_with("\x05\x1b[0m\x1b[2JTEMPLATE"));
    }
  }
  // A pipe that a reader drains takes the plain text, the way a BBS can
  // stream it on.
  Board b;
  b.Store({Sample("A", "a")});
  ASSERT_EQ(::mkfifo((b.dir / "PLAIN.FIFO").c_str(), 0600), 0);
  b.cfg.AsciiOutputFile = b.dir / "PLAIN.FIFO";
  std::string drained;
  std::thread reader([&] { drained = ReadBytes(b.dir / "PLAIN.FIFO"); });
  const Status s = b.Generate();
  reader.join();
  EXPECT_TRUE(s.ok()) << s.Report();
  EXPECT_TRUE(drained.starts_with("\x05\r\n\r\n\xDA")) << drained.size();
  EXPECT_TRUE(std::filesystem::is_fifo(b.dir / "PLAIN.FIFO"));
}

// A pipe that nobody opens for reading is given a few seconds, then refused:
// the run holds the data file's lock and must not wait for ever. The ANSI
// display file, finished but not yet in place, is left as it was.
TEST(GenerateDisplayFiles, APipeNobodyReadsIsRefused) {
  Board b;
  b.Store({Sample("A", "a")});
  WriteBytes(b.dir / "WELCOME1.ANS", "old ansi");
  ASSERT_EQ(::mkfifo((b.dir / "PLAIN.FIFO").c_str(), 0600), 0);
  b.cfg.AsciiOutputFile = b.dir / "PLAIN.FIFO";
  const Status s = b.Generate();
  EXPECT_EQ(s.code(), 5) << s.Report();
  EXPECT_NE(s.cause().find("nobody reads"), std::string::npos) << s.Report();
  EXPECT_EQ(b.Ansi(), "old ansi");
  EXPECT_FALSE(PathExists(b.dir / "WELCOME1.ANS.tmp"));
}

// A pipe whose reader opened it and then stopped reading: the writes wait
// as long as the open would have waited for a reader, then end the run with
// the pipe named, instead of holding the data file's lock for ever.
TEST(GenerateDisplayFiles, APipeWhoseReaderStoppedEndsTheWriteInItsBound) {
  Board b;
  std::vector<BulletinRecord> many;
  for (int i = 0; i < 20; ++i) many.push_back(Sample("A" + std::to_string(i), "a"));
  b.Store(many);
  WriteBytes(b.dir / "WELCOME1.ANS", "old ansi");
  ASSERT_EQ(::mkfifo((b.dir / "PLAIN.FIFO").c_str(), 0600), 0);
  b.cfg.AsciiOutputFile = b.dir / "PLAIN.FIFO";
  const int reader = ::open((b.dir / "PLAIN.FIFO").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The smallest pipe, so that twenty bulletins overfill it.
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  const Status s = b.Generate();
  ::close(reader);
  EXPECT_EQ(s.code(), 101) << s.Report();
  EXPECT_EQ(s.path(), b.dir / "PLAIN.FIFO") << s.Report();
  EXPECT_NE(s.cause().find("nobody reads"), std::string::npos) << s.Report();
  EXPECT_EQ(b.Ansi(), "old ansi");
}

// The display files keep their rights, and one behind a link stays behind
// it: the BBS may read them as another user, or through a shared directory.
TEST(GenerateDisplayFiles, KeepsRightsAndLinksOfTheDisplayFiles) {
  Board b;
  b.Store({Sample("A", "a")});
  std::filesystem::create_directory(b.dir / "shared");
  WriteBytes(b.dir / "shared/W.ANS", "old");
  ASSERT_EQ(::symlink("shared/W.ANS", (b.dir / "WELCOME1.ANS").c_str()), 0);
  WriteBytes(b.dir / "WELCOME1.ASC", "old");
  ASSERT_EQ(::chmod((b.dir / "WELCOME1.ASC").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((b.dir / "shared/W.ANS").c_str(), 0604), 0);
  ASSERT_TRUE(b.Generate().ok());
  EXPECT_TRUE(std::filesystem::is_symlink(b.dir / "WELCOME1.ANS"));
  EXPECT_TRUE(ReadBytes(b.dir / "shared/W.ANS").starts_with("\x05\x1b[0m\x1b[2JTEMPLATE"));
  EXPECT_EQ(std::filesystem::status(b.dir / "shared/W.ANS").permissions(), std::filesystem::perms(0604));
  EXPECT_EQ(std::filesystem::status(b.dir / "WELCOME1.ASC").permissions(), std::filesystem::perms(0640));
  EXPECT_TRUE(b.Plain().starts_with("\x05\r\n\r\n\xDA"));
}

TEST(GenerateDisplayFiles, MissingOrTornDataFile) {
  Board b;
  EXPECT_EQ(b.Generate().code(), 2);
  WriteBytes(b.dir / "BULLETIN.TKW", std::string(100, '\0'));
  EXPECT_EQ(b.Generate().code(), 100);
  EXPECT_FALSE(PathExists(b.dir / "WELCOME1.ASC"));
}

}  // namespace
}  // namespace tkw
