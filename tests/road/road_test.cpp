// One board's whole road through the three programs, each run whole as a
// sysop, a caller and the nightly event would run it:
//
//   1. tkwsetup, by keys on a pseudo-terminal, creates CONFIG.TKW: the sysop
//      names himself and turns "Generate on exit?" to YES;
//   2. three callers write bulletins through tkwdoor on its standard input
//      and output (DORINFO1.DEF on COM1), one of them with a short expiry;
//   3. the first caller comes back and edits his bulletin;
//   4. tkwmaint runs tonight (nothing expires) and, on a faked clock, a few days
//      later, when the short one has expired: it is removed, the data file
//      compacted and the display files regenerated.
//
// After every step that writes them, the display files are compared byte for
// byte with bytes built here, independently of the generator, from the
// records in the data file and the layout rules of the display files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/dates.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/dorinfo.h"
#include "tests/support/program.h"
#include "tests/support/raw_data_file.h"

namespace tkw::ptytest {
namespace {

namespace fs = std::filesystem;

using ::tkw::testing::ReadDataFile;
using ::tkw::testing::data_file_layout::kRecord;

// The programs and the sample board of this build, or of an installation
// when the install test points the road there.
std::string FromEnvOr(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}
std::string Program(const char* name) {
  return FromEnvOr("TKW_ROAD_PROGRAMS", TKW_BINARY_DIR) + "/" + name;
}
std::string SampleFile(const char* name) {
  return FromEnvOr("TKW_ROAD_SAMPLE", std::string(TKW_BINARY_DIR) + "/packaged-sample") + "/" + name;
}

constexpr char kNewOrEdit[] = "Create a new bulletin [N] or edit a previous one [P]?";
constexpr char kBanner[] = "Press a key to continue";
constexpr char kEditorStatus[] = "Enter Text";

// ---------------------------------------------------------------------------
// The display files as the layout rules make them, from the configuration
// and the records, built here without the generator.

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// PC colours to ANSI: a bright foreground is bold plus its dark colour.
std::string Color(int fg, int bg) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Esc("[" + std::string(fg >= 8 ? "1" : "0") + ";3" + std::to_string(kAnsi[fg % 8]) + ";4" +
             std::to_string(kAnsi[bg % 8]) + "m");
}

std::string Goto(int x, int y) { return Esc("[" + std::to_string(y) + ";" + std::to_string(x) + "H"); }

// MM-DD-YY of a day counted from 1 January 1900 (day 0).
std::string Date(std::uint16_t n) {
  if (n == 0) return "  -  -  ";
  using namespace std::chrono;
  const year_month_day d{sys_days{year{1900} / January / 1} + days{n}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                static_cast<int>(d.year()) % 100);
  return text;
}

std::string Repeat(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string PadLeftAligned(int v) {
  std::string s = std::to_string(v);
  return s + Repeat(3 - static_cast<int>(s.size()), " ");
}

std::string PadRightAligned(int v) {
  std::string s = std::to_string(v);
  return Repeat(3 - static_cast<int>(s.size()), " ") + s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TrimBoth(std::string s) {
  s = TrimRight(s);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

std::string StripColours(std::string s) {
  for (std::size_t esc; (esc = s.find('\x1b')) != std::string::npos;) {
    const std::size_t m = s.find('m', esc);
    s.erase(esc, m == std::string::npos ? std::string::npos : m - esc + 1);
  }
  return s;
}

struct DisplayFiles {
  std::string ansi;
  std::string ascii;
};

DisplayFiles ExpectedDisplayFiles(const ConfigRecord& cfg, const std::string& header_template,
                                  const std::vector<BulletinRecord>& records) {
  const std::string crlf = "\r\n";
  // CP437 line characters of the box.
  const std::string h = "\xC4", v = "\xB3";
  constexpr std::string_view kAnsiPause =
      "\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b";
  static_assert(kAnsiPause.size() == 40);
  const std::string ansi_wait = cfg.PauseWithBbsCodes ? cfg.BbsWaitChars : std::string(kAnsiPause);
  const std::string plain_wait = cfg.PauseWithBbsCodes ? cfg.BbsWaitChars : "";
  auto at = [&](int k) { return Goto(cfg.ItemX[k], cfg.ItemY[k]) + Color(cfg.ItemFg[k], cfg.ItemBg[k]); };
  const int x1 = cfg.ItemX[8], y1 = cfg.ItemY[8], x2 = cfg.ItemX[9], y2 = cfg.ItemY[9];
  const std::string text_colour = Color(cfg.ItemFg[8], cfg.ItemBg[8]);

  DisplayFiles out;
  out.ansi = cfg.PreTextChars + Esc("[0m") + Esc("[2J") + header_template;
  out.ascii = cfg.PreTextChars;
  const int m = static_cast<int>(records.size());
  for (int i = m; i >= 1; --i) {
    const BulletinRecord& b = records[static_cast<std::size_t>(i - 1)];
    const int n = m - i + 1;
    out.ascii += crlf + crlf;
    out.ascii += "\xDA" + Repeat(20, h) + "\xBF" + crlf;
    out.ascii += v + " Bulletin  " + PadLeftAligned(n) + "of" + PadRightAligned(m) + " " + v + "  By: " + b.WhoFrom + crlf;
    out.ascii += v + " Created:  " + Date(b.Created) + " " + v + "  To: " + b.WhoTo + crlf;
    out.ascii += v + " Expires:  " + Date(b.Expires) + " " + v + "  Re: " + TrimBoth(b.Subject) + crlf;
    out.ascii += "\xC0" + Repeat(20, h) + "\xC1" + Repeat(57, h) + crlf;

    out.ansi += at(1) + b.WhoFrom + Repeat(35 - static_cast<int>(b.WhoFrom.size()), " ");
    out.ansi += at(2) + b.WhoTo + Repeat(35 - static_cast<int>(b.WhoTo.size()), " ");
    out.ansi += at(3) + b.Subject + Repeat(45 - static_cast<int>(b.Subject.size()), " ");
    out.ansi += at(4) + Date(b.Created) + crlf;
    out.ansi += at(5) + Date(b.Expires);
    out.ansi += at(6) + std::to_string(n) + " of " + std::to_string(m);
    out.ansi += text_colour + crlf + crlf + crlf;

    for (int r = y1; r <= y2; ++r) {
      const std::string s = TrimRight(std::string(b.TextGrid.Row(r).substr(static_cast<std::size_t>(x1 - 1), static_cast<std::size_t>(x2 - x1 + 1))));
      out.ansi += Goto(x1, r) + s + crlf;
      out.ascii += StripColours(s) + crlf;
    }

    out.ascii += Repeat(79, h) + crlf + cfg.NextPrompt + plain_wait + crlf;
    out.ansi += at(7) + cfg.NextPrompt + ansi_wait + crlf + text_colour + crlf;

    if (i > 1) {
      if (cfg.ClearLineWithAnsi) {
        for (int r = y2; r >= y1; --r) out.ansi += Goto(x1, r) + Esc("[K");
      } else {
        for (int r = y1; r <= y2; ++r) out.ansi += Goto(x1, r) + Repeat(x2 - x1 + 1, " ") + crlf;
      }
      out.ansi += crlf;
    } else {
      out.ascii += crlf;
    }
  }
  out.ansi += Esc("[0m");
  return out;
}

// Where two byte strings first differ, for a readable failure.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto show = [&](const std::string& s) {
    std::string out;
    for (std::size_t k = i; k < s.size() && k < i + 40; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[k]);
      if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
    }
    return out;
  };
  return "first difference at byte " + std::to_string(i) + " (expected " + std::to_string(want.size()) +
         " bytes, got " + std::to_string(got.size()) + ")\n  expected: " + show(want) + "\n  got:      " + show(got);
}

// ---------------------------------------------------------------------------
// The board and the people on the road.

struct Caller {
  const char* first;  // as the BBS writes them into the drop file
  const char* last;
  const char* name;  // as the door kit makes it
};
constexpr Caller kJohn{"JOHN", "SMITH", "John Smith"};
constexpr Caller kJane{"jane", "doe", "Jane Doe"};
constexpr Caller kAda{"ADA", "BYRON", "Ada Byron"};

class Road : public ::testing::Test {
 protected:
  void SetUp() override {
    today_ = TodayDayNumber();
    // The header template from the sample board of this build, as a sysop
    // copies it from the installed sample.
    template_ = ReadBytes(SampleFile("EXHEADER.ANS"));
    ASSERT_FALSE(template_.empty()) << "no sample header template at " << SampleFile("EXHEADER.ANS");
    ASSERT_TRUE(dir_.Write("EXHEADER.ANS", template_));
  }

  static std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(RealFileSystem(), path, &bytes).ok()) return "";
    return bytes;
  }

  std::unique_ptr<PtySession> Start(std::vector<std::string> argv, CallerLine* caller = nullptr,
                                    std::vector<std::string> env = {}) {
    PtyOptions options;
    options.argv = std::move(argv);
    options.cwd = dir_.path();
    options.caller = caller;
    options.env = std::move(env);
    return StartProgram(options);
  }

  // The BBS writes the drop file of the caller on COM1: the door then talks
  // to standard input and output.
  void DropFileFor(const Caller& c) {
    ASSERT_TRUE(dir_.Write("DORINFO1.DEF", testing::DorinfoText({.bbs = "Road BBS", .baud = "38400 BAUD,N,8,1",
                                                                  .first = c.first, .last = c.last,
                                                                  .node_line = false})));
  }

  std::vector<BulletinRecord> Bulletins(int* count) const { return ReadDataFile(dir_.Read("BULLETIN.TKW"), count); }

  // Both display files are exactly what the layout rules make of the data
  // file as it is now.
  void ExpectDisplayFilesOfDataFile(const char* step) {
    ConfigRecord cfg;
    ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir_.File("CONFIG.TKW"), &cfg).ok());
    int count = 0;
    const std::vector<BulletinRecord> records = Bulletins(&count);
    ASSERT_EQ(count, static_cast<int>(records.size())) << step;
    const DisplayFiles want = ExpectedDisplayFiles(cfg, template_, records);
    const std::string ansi = dir_.Read("WELCOME1.ANS");
    const std::string ascii = dir_.Read("WELCOME1.ASC");
    // The whole files would drown the report; the first difference says it.
    EXPECT_TRUE(ansi == want.ansi) << step << ": WELCOME1.ANS, " << FirstDifference(want.ansi, ansi);
    EXPECT_TRUE(ascii == want.ascii) << step << ": WELCOME1.ASC, " << FirstDifference(want.ascii, ascii);
  }

  ScratchDir dir_;
  std::uint16_t today_ = 0;
  std::string template_;
};

// One key to the door, then wait until the door has taken it: the editor
// throws away whatever arrives together with a key, as on a slow line. A
// printable key is echoed; anything else makes some output.
void Key(ScreenWatcher& w, std::string_view key) {
  const std::size_t from = w.OutputSize();
  ASSERT_TRUE(w.Send(key));
  const bool echoed = key.size() == 1 && key[0] >= 32 && key[0] < 127;
  // Nothing to look for but new bytes: the empty text is found once the
  // output has grown past where it stood.
  const bool taken = echoed ? w.WaitForOutput(key, kDefaultTimeout, from)
                            : w.WaitForOutput(std::string_view(), kDefaultTimeout, from + 1);
  ASSERT_TRUE(taken) << "the door did not take " << ::testing::PrintToString(std::string(key)) << "\n"
      << w.Dump();
}

void Type(ScreenWatcher& w, std::string_view text) {
  for (char c : text) ASSERT_NO_FATAL_FAILURE(Key(w, std::string_view(&c, 1)));
}

// From the question to the editor for a new bulletin; expiry empty takes the
// offered latest date.
void NewBulletinHeader(ScreenWatcher& w, std::string_view subject, std::string_view expiry, int count_after) {
  ASSERT_TRUE(w.WaitForText(kNewOrEdit)) << w.Dump();
  ASSERT_TRUE(w.Send("N"));
  ASSERT_TRUE(w.WaitForText(kBanner)) << w.Dump();
  ASSERT_TRUE(w.Send(" "));
  ASSERT_TRUE(w.WaitForText("To who(m) the bulletin is addressed [Default=Everyone]")) << w.Dump();
  ASSERT_TRUE(w.Send("\r"));
  ASSERT_TRUE(w.WaitForText("What is the subject of your bulletin?")) << w.Dump();
  ASSERT_TRUE(w.Send(std::string(subject) + "\r"));
  ASSERT_TRUE(w.WaitForText("Enter expiration date (Range:")) << w.Dump();
  ASSERT_TRUE(w.Send(std::string(expiry) + "\r"));
  ASSERT_TRUE(w.WaitForText(kEditorStatus)) << w.Dump();
  // The number item of the default layout: the new bulletin is the newest.
  EXPECT_TRUE(w.WaitForTextAt(5, 70, "1 of " + std::to_string(count_after))) << w.Dump();
}

// "YYYY-MM-DD 03:00:00" local time, days after today, for a faked clock.
std::string LocalDateAfter(int days) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  t.tm_mday += days;
  t.tm_hour = 3;
  t.tm_min = t.tm_sec = 0;
  t.tm_isdst = -1;
  const std::time_t then = std::mktime(&t);
  std::tm u{};
  localtime_r(&then, &u);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &u);
  return text;
}

TEST_F(Road, SetupThenCallersThenMaintenance) {
  // 1. The sysop creates the configuration with tkwsetup.
  {
    auto s = Start({Program("tkwsetup"), "CONFIG.TKW"});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForTextAt(12, 21, " New configuration file? ")) << s->Dump();
    ASSERT_TRUE(s->WaitForTextAt(12, 46, "CONFIG.TKW  ")) << s->Dump();
    ASSERT_TRUE(s->Send(key::kEnter));
    ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();

    // Entry 1: the sysop's name.
    ASSERT_TRUE(s->Send(key::kEnter));
    ASSERT_TRUE(s->WaitForTextAt(7, 10, "Your Name")) << s->Dump();
    ASSERT_TRUE(s->WaitForTextAt(7, 35, "<Your Name> ")) << s->Dump();
    ASSERT_TRUE(s->Send(key::Alt('d') + "Sam Sysop"));
    ASSERT_TRUE(s->WaitForTextAt(7, 35, "Sam Sysop ")) << s->Dump();
    ASSERT_TRUE(s->Send(key::kF10));
    ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();

    // Entry 4: "Generate on exit?" is field 6.
    ASSERT_TRUE(s->Send(std::string(key::kDown) + std::string(key::kDown) + std::string(key::kDown)));
    ASSERT_TRUE(s->Send(key::kEnter));
    ASSERT_TRUE(s->WaitForRowText(1, "Bulletin Parameters")) << s->Dump();
    ASSERT_TRUE(s->WaitForTextAt(5, 43, "Generate on exit?")) << s->Dump();
    ASSERT_TRUE(s->WaitForTextAt(5, 65, "NO ")) << s->Dump();
    ASSERT_TRUE(s->Send(std::string(5, '\r')));
    ASSERT_TRUE(s->WaitForRowText(24, "Generate updated bulletin files when the user exits TKW?")) << s->Dump();
    // Its first letter chooses the answer, and the field stays.
    ASSERT_TRUE(s->Send("y"));
    ASSERT_TRUE(s->WaitForTextAt(5, 65, "YES")) << s->Dump();
    ASSERT_TRUE(s->WaitForRowText(24, "Generate updated bulletin files when the user exits TKW?")) << s->Dump();
    ASSERT_TRUE(s->Send(key::kF10));
    ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();

    ASSERT_TRUE(s->Send(key::kEnd));
    ASSERT_TRUE(s->Send(key::kEnter));
    const ExitResult r = s->WaitForExit();
    ASSERT_EQ(r.code, 0) << r << s->Dump();
  }
  {
    ConfigRecord want;
    SetConfigDefaults(&want);
    want.SysopName = "Sam Sysop";
    want.GenerateOnExit = true;
    ConfigRecord got;
    ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir_.File("CONFIG.TKW"), &got).ok());
    EXPECT_EQ(fs::file_size(dir_.File("CONFIG.TKW")), 1209u);
    EXPECT_TRUE(got.LastSaveDay == today_ || got.LastSaveDay == TodayDayNumber()) << got.LastSaveDay;
    want.LastSaveDay = got.LastSaveDay;
    want.Reserved = got.Reserved;  // a new file's reserved bytes are the program's own choice
    EXPECT_TRUE(got == want) << "the saved configuration is the defaults with the two changes";
  }

  // 2. Three callers write a bulletin each; Jane's expires in two days.
  const std::string jane_expiry = Date(static_cast<std::uint16_t>(today_ + 2));
  struct NewPost {
    const Caller* who;
    const char* subject;
    std::string expiry;
    std::vector<std::string> rows;  // typed row by row, Enter between
  };
  const std::vector<NewPost> posts{
      {&kJohn, "Road works ahead", "", {"The old bridge is closed.", "Take the ferry."}},
      {&kJane, "Swap meet", jane_expiry, {"Bring your old modems."}},
      {&kAda, "Chess ladder", "", {"Chess clug\bb meets on Friday.", "", "All welcome."}},
  };
  for (std::size_t p = 0; p < posts.size(); ++p) {
    const NewPost& post = posts[p];
    SCOPED_TRACE(post.who->name);
    ASSERT_NO_FATAL_FAILURE(DropFileFor(*post.who));
    auto line = CallerLine::Pipes(Emulation::kCp437);
    auto door = Start({Program("tkwdoor"), "CONFIG.TKW"}, line.get());
    ASSERT_TRUE(door);
    ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*line, post.subject, post.expiry, static_cast<int>(p) + 1));
    for (std::size_t r = 0; r < post.rows.size(); ++r) {
      if (r > 0) {
        ASSERT_NO_FATAL_FAILURE(Key(*line, "\r"));
      }
      ASSERT_NO_FATAL_FAILURE(Type(*line, post.rows[r]));
    }
    ASSERT_TRUE(line->Send("\x1a"));
    const ExitResult r = door->WaitForExit();
    ASSERT_EQ(r.code, 200) << r << line->Dump() << door->Dump();
    EXPECT_FALSE(fs::exists(dir_.File("INUSE.TKW")));
    ASSERT_NO_FATAL_FAILURE(ExpectDisplayFilesOfDataFile(post.who->name));
  }
  int count = 0;
  std::vector<BulletinRecord> recs = Bulletins(&count);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(recs.size(), 3u);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].UserName, posts[i].who->name);
    EXPECT_EQ(recs[i].WhoFrom, posts[i].who->name);
    EXPECT_EQ(recs[i].WhoTo, "Everyone");
    EXPECT_EQ(TrimBoth(recs[i].Subject), posts[i].subject);
    EXPECT_EQ(recs[i].Subject.size(), 45u - (45u - std::string_view(posts[i].subject).size()) % 2)
        << "stored centred";
  }
  EXPECT_EQ(recs[0].Expires - recs[0].Created, 14) << "the default term";
  EXPECT_EQ(Date(recs[1].Expires), jane_expiry);
  EXPECT_EQ(TrimRight(std::string(recs[0].TextGrid.Row(7))), "The old bridge is closed.");
  EXPECT_EQ(TrimRight(std::string(recs[0].TextGrid.Row(8))), "Take the ferry.");
  EXPECT_EQ(TrimRight(std::string(recs[2].TextGrid.Row(7))), "Chess club meets on Friday.");
  EXPECT_EQ(TrimRight(std::string(recs[2].TextGrid.Row(8))), "");
  EXPECT_EQ(TrimRight(std::string(recs[2].TextGrid.Row(9))), "All welcome.");
  const BulletinRecord jane_before = recs[1];
  const BulletinRecord ada_before = recs[2];

  // 3. John edits his bulletin, the oldest: display number 3.
  {
    ASSERT_NO_FATAL_FAILURE(DropFileFor(kJohn));
    auto line = CallerLine::Pipes(Emulation::kCp437);
    auto door = Start({Program("tkwdoor"), "CONFIG.TKW"}, line.get());
    ASSERT_TRUE(door);
    ASSERT_TRUE(line->WaitForText(kNewOrEdit)) << line->Dump();
    ASSERT_TRUE(line->Send("P"));
    ASSERT_TRUE(line->WaitForText("Bulletin: 3   Subject: Road works ahead")) << line->Dump();
    ASSERT_TRUE(line->WaitForText("Enter bulletin number to edit =>")) << line->Dump();
    EXPECT_EQ(line->ScreenText().find("Swap meet"), std::string::npos) << "only the caller's own are listed";
    ASSERT_TRUE(line->Send("3\r"));
    ASSERT_TRUE(line->WaitForText(kBanner)) << line->Dump();
    ASSERT_TRUE(line->Send(" "));
    ASSERT_TRUE(line->WaitForText("To who(m) the bulletin is addressed [Default=Everyone]")) << line->Dump();
    ASSERT_TRUE(line->Send("Jane Doe\r"));
    ASSERT_TRUE(line->WaitForText("Subject? [Default=")) << line->Dump();
    ASSERT_TRUE(line->Send("\r"));
    // A caller who is not the sysop keeps the stored expiry: no question.
    ASSERT_TRUE(line->WaitForText(kEditorStatus)) << line->Dump();
    EXPECT_TRUE(line->WaitForTextAt(5, 70, "3 of 3")) << line->Dump();
    ASSERT_TRUE(line->WaitForTextAt(7, 1, "The old bridge is closed.")) << line->Dump();
    ASSERT_NO_FATAL_FAILURE(Type(*line, "The new"));
    ASSERT_TRUE(line->WaitForTextAt(7, 1, "The new bridge is closed.")) << line->Dump();
    ASSERT_TRUE(line->Send("\x1a"));
    const ExitResult r = door->WaitForExit();
    ASSERT_EQ(r.code, 200) << r << line->Dump() << door->Dump();
  }
  recs = Bulletins(&count);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].UserName, "John Smith");
  EXPECT_EQ(recs[0].WhoTo, "Jane Doe");
  EXPECT_EQ(TrimBoth(recs[0].Subject), "Road works ahead");
  EXPECT_TRUE(recs[0].Created == today_ || recs[0].Created == TodayDayNumber()) << "an edit counts as created today";
  EXPECT_EQ(TrimRight(std::string(recs[0].TextGrid.Row(7))), "The new bridge is closed.");
  EXPECT_EQ(TrimRight(std::string(recs[0].TextGrid.Row(8))), "Take the ferry.");
  const std::uint16_t john_expires = recs[0].Expires;
  EXPECT_GE(john_expires, today_ + 14);
  EXPECT_EQ(recs[1].TextGrid, jane_before.TextGrid);
  EXPECT_EQ(recs[2].TextGrid, ada_before.TextGrid);
  ASSERT_NO_FATAL_FAILURE(ExpectDisplayFilesOfDataFile("after the edit"));
  const std::string ansi_before = dir_.Read("WELCOME1.ANS");
  const std::string ascii_before = dir_.Read("WELCOME1.ASC");
  const std::string data_before = dir_.Read("BULLETIN.TKW");

  // 4a. Tonight nothing has expired: the files stay as they are.
  {
    auto m = Start({Program("tkwmaint"), "CONFIG.TKW"});
    ASSERT_TRUE(m);
    const ExitResult r = m->WaitForExit();
    ASSERT_EQ(r.code, 0) << r << m->Dump();
    EXPECT_TRUE(m->WaitForText("\u25A0 Searching for expired bulletins...0 found.")) << m->Dump();
    EXPECT_TRUE(m->WaitForText("\u25A0 No bulletins expire today.  Leaving existing bulletin files.")) << m->Dump();
    EXPECT_EQ(dir_.Read("BULLETIN.TKW"), data_before);
    EXPECT_EQ(dir_.Read("WELCOME1.ANS"), ansi_before);
    EXPECT_EQ(dir_.Read("WELCOME1.ASC"), ascii_before);
  }

  // 4b. Five days on, Jane's bulletin has expired.
  {
    auto m = Start({Program("tkwmaint"), "CONFIG.TKW"}, nullptr, FakeClockEnv(ClockStartingAt(LocalDateAfter(5))));
    ASSERT_TRUE(m);
    const ExitResult r = m->WaitForExit();
    ASSERT_EQ(r.code, 200) << r << m->Dump();
    EXPECT_TRUE(m->WaitForRowText(5, "\u25A0 Searching for expired bulletins...1 found.")) << m->Dump();
    EXPECT_TRUE(m->WaitForRowText(6, "\u25A0 Removing expired bulletins from file...done!")) << m->Dump();
    EXPECT_TRUE(m->WaitForRowText(7, "\u25A0 Generating the bulletins...done!")) << m->Dump();
  }
  recs = Bulletins(&count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].UserName, "John Smith") << "kept bulletins keep their order";
  EXPECT_EQ(recs[0].Expires, john_expires);
  EXPECT_EQ(recs[0].TextGrid.Row(7).substr(0, 25), "The new bridge is closed.");
  EXPECT_EQ(recs[1].UserName, "Ada Byron");
  EXPECT_EQ(recs[1].TextGrid, ada_before.TextGrid);
  EXPECT_EQ(fs::file_size(dir_.File("BULLETIN.TKW")), 3 * kRecord);
  ASSERT_NO_FATAL_FAILURE(ExpectDisplayFilesOfDataFile("after the maintenance run"));

  // What a caller at log-on sees of the ANSI file up to the BBS's first
  // pause: the newest bulletin on the template.
  {
    const std::string ansi = dir_.Read("WELCOME1.ANS");
    ConfigRecord cfg;
    ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir_.File("CONFIG.TKW"), &cfg).ok());
    const std::size_t pause = ansi.find(cfg.BbsWaitChars, cfg.PreTextChars.size());
    ASSERT_NE(pause, std::string::npos);
    VirtualScreen screen(80, 25, Emulation::kCp437);
    screen.Feed(ansi.substr(0, pause));
    EXPECT_EQ(screen.RowText(2, 8, 9), "Ada Byron") << screen.Dump();
    EXPECT_EQ(screen.RowText(5, 70, 6), "1 of 2") << screen.Dump();
    EXPECT_EQ(screen.RowText(9, 1, 12), "All welcome.") << screen.Dump();
    EXPECT_NE(screen.Row(21).find("<ENTER>=Next <S> Aborts"), std::string::npos) << screen.Dump();
    EXPECT_EQ(screen.CellAt(2, 8).fg, 15);
    EXPECT_EQ(screen.CellAt(2, 8).bg, 2);
  }
}

}  // namespace
}  // namespace tkw::ptytest
