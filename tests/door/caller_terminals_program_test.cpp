// build/tkwdoor with a caller on today's terminals: an xterm-type terminal
// that a form feed does not clear, in CP437 or in UTF-8, reached through a
// telnet server (the door's standard input and output are the pseudo-
// terminal) or through a raw TCP connection that speaks telnet.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/fileio.h"
#include "common/records.h"
#include "tests/harness/pty_session.h"
#include "tests/support/door_program.h"
#include "tests/support/raw_data_file.h"

namespace tkw::ptytest {
namespace {

constexpr char kQuestion[] = "Create a new bulletin [N] or edit a previous one [P]?";
constexpr char kBanner[] = "Press a key to continue";
constexpr char kTo[] = "To who(m) the bulletin is addressed [Default=Everyone]";
constexpr char kSubject[] = "What is the subject of your bulletin?";
constexpr char kExpiry[] = "Enter expiration date (Range:";

// The header, and on row 6 a line of PC line drawing.
constexpr char kTemplate[] =
    "\x1b[0;1;37;44m  From:                                            Created:\r\n"
    "    To:                                            Expires:\r\n"
    "\r\n"
    " Subject:                                          Number:\r\n"
    "\r\n"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n";

// The caller's terminal is the door's own pseudo-terminal, as a telnet
// server gives it; or a line of the test's (a raw TCP connection).
class Board : public CallerBoard {
 public:
  Board() : CallerBoard(kTemplate) {}

  PtyOptions Options(Emulation emulation, std::vector<std::string> params = {}, CallerLine* line = nullptr) const {
    PtyOptions o = DoorOptions(params);
    o.lang = "C";
    o.emulation_from_lang = false;
    o.emulation = emulation;
    o.caller = line;
    return o;
  }
  std::unique_ptr<PtySession> Start(Emulation emulation, std::vector<std::string> params = {},
                                    CallerLine* line = nullptr) const {
    return StartDoor(Options(emulation, std::move(params), line));
  }

  // The one bulletin of the data file, read from its bytes.
  BulletinRecord OnlyRecord() const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(RealFileSystem(), DataPath(), &bytes).ok());
    EXPECT_EQ(bytes.size(), 2 * layout::kBulletinRecordSize);
    int count = -1;
    const std::vector<BulletinRecord> records = ::tkw::testing::ReadDataFile(bytes, &count);
    EXPECT_EQ(count, 1);
    return records.size() == 1 ? records[0] : BulletinRecord{};
  }
};

// True when every row outside `rows` is blank: nothing of an earlier screen
// was left behind.
bool OnlyRows(const VirtualScreen& s, std::initializer_list<int> rows) {
  for (int r = 1; r <= s.rows(); ++r) {
    if (std::find(rows.begin(), rows.end(), r) == rows.end() && !s.Row(r).empty()) return false;
  }
  return true;
}

// From the question to the editor, checking at every step that the screen
// holds what this step shows and nothing of the one before.
void ReachTheEditor(ScreenWatcher& w) {
  ASSERT_TRUE(w.WaitForRowText(1, kQuestion)) << w.Dump();
  EXPECT_TRUE(w.WaitFor([](const VirtualScreen& s) { return OnlyRows(s, {1}); })) << w.Dump();
  ASSERT_TRUE(w.Send("N"));
  ASSERT_TRUE(w.WaitForRowText(23, kBanner)) << w.Dump();
  EXPECT_TRUE(w.WaitFor([](const VirtualScreen& s) { return OnlyRows(s, {1, 2, 4, 6, 23}); })) << w.Dump();
  EXPECT_EQ(w.ScreenRow(1).rfind("  From:", 0), 0u) << w.Dump();
  ASSERT_TRUE(w.Send(" "));
  ASSERT_TRUE(w.WaitForText(kTo)) << w.Dump();
  EXPECT_TRUE(w.WaitForTextGone(kBanner)) << w.Dump();
  ASSERT_TRUE(w.Send("\r"));
  ASSERT_TRUE(w.WaitForText(kSubject)) << w.Dump();
  ASSERT_TRUE(w.Send("Cursor keys\r"));
  ASSERT_TRUE(w.WaitForText(kExpiry)) << w.Dump();
  ASSERT_TRUE(w.Send("\r"));
  ASSERT_TRUE(w.WaitForText("Enter Text")) << w.Dump();
  EXPECT_EQ(w.ScreenText().find(kQuestion), std::string::npos) << w.Dump();
  EXPECT_EQ(w.ScreenRow(1).rfind("  From:", 0), 0u) << w.Dump();
}

// Bytes below 32 in a display file are the generator's own: escape
// sequences (ESC [ parameters letter), line ends and the BBS's wait and
// pre-text codes of the configuration. Nothing a caller typed.
void ExpectOnlyGeneratorControls(const std::string& bytes, const ConfigRecord& cfg) {
  const std::string own = cfg.BbsWaitChars + cfg.PreTextChars + "\r\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, bytes.size());
      ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
      size_t j = i + 2;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
      ASSERT_LT(j, bytes.size());
      ASSERT_TRUE(bytes[j] == 'm' || bytes[j] == 'H' || bytes[j] == 'J' || bytes[j] == 'K') << "at " << i;
      i = j;
    } else if (b < 32) {
      EXPECT_NE(own.find(static_cast<char>(b)), std::string::npos) << "byte " << int(b) << " at " << i;
    }
  }
}

TEST(CallerTerminals, XtermTypeCallerSeesCleanScreensAndEditsWithCursorKeys) {
  Board b;
  auto door = b.Start(Emulation::kCp437Xterm);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*door));
  EXPECT_EQ(door->ScreenRow(6), "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500") << door->Dump();
  // The caller's first bytes are the door's colours and the UTF-8 check:
  // nothing meant for a sysop's screen (no blanking of its rows).
  EXPECT_EQ(door->Output().rfind("\x1b[0;0;36;40m\r\xC3\xA9\x1b[6n", 0), 0u)
      << ::testing::PrintToString(door->Output().substr(0, 40));
  EXPECT_EQ(door->Output().find("\x1b[2K"), std::string::npos);

  // A typing error, found with VT220 Home and the Right key in both its
  // forms, typed over; End as ANSI-BBS, VT220 and xterm send it; the
  // application-mode Up, and Down.
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "Hellp world"));
  ASSERT_NO_FATAL_FAILURE(Key(*door, "\x1b[1~"));
  for (const char* right : {"\x1b[C", "\x1bOC", "\x1b[C", "\x1bOC"}) ASSERT_NO_FATAL_FAILURE(Key(*door, right));
  ASSERT_NO_FATAL_FAILURE(Key(*door, "o"));
  for (const char* end : {"\x1b[K", "\x1b[4~", "\x1b[F"}) {
    ASSERT_NO_FATAL_FAILURE(Key(*door, key::kHome));
    ASSERT_TRUE(door->WaitForCursor({7, 1})) << door->Dump();
    ASSERT_NO_FATAL_FAILURE(Key(*door, end));
    EXPECT_TRUE(door->WaitFor([](const VirtualScreen& s) { return s.Cursor().row == 7 && s.Cursor().col > 60; }))
        << ::testing::PrintToString(end) << door->Dump();
  }
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kDown));
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kHome));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "secxnd"));
  ASSERT_NO_FATAL_FAILURE(Key(*door, "\x1bOA"));
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kDown));
  ASSERT_TRUE(door->WaitForCursor({8, 7})) << door->Dump();
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Key(*door, key::kLeft));
  ASSERT_NO_FATAL_FAILURE(Key(*door, "o"));
  // A lone Esc, then text: the Esc is no character.
  ASSERT_TRUE(door->Send(key::kEsc));
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kDown));
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kHome));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "[2J"));
  EXPECT_TRUE(door->WaitForTextAt(7, 1, "Hello world ")) << door->Dump();
  EXPECT_TRUE(door->WaitForTextAt(8, 1, "second ")) << door->Dump();
  EXPECT_TRUE(door->WaitForTextAt(9, 1, "[2J ")) << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 200) << result << door->Dump();

  const auto r = b.OnlyRecord();
  EXPECT_EQ(r.TextGrid.Row(7), "Hello world" + std::string(68, ' '));
  EXPECT_EQ(r.TextGrid.Row(8), "second" + std::string(73, ' '));
  EXPECT_EQ(r.TextGrid.Row(9), "[2J" + std::string(76, ' '));
  ExpectOnlyGeneratorControls(b.dir.Read("WELCOME1.ANS"), b.cfg);
  ExpectOnlyGeneratorControls(b.dir.Read("WELCOME1.ASC"), b.cfg);
}

TEST(CallerTerminals, Utf8CallerIsFoundAtTheStartAndSeesTheLineDrawing) {
  Board b;
  auto door = b.Start(Emulation::kUtf8);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*door));
  EXPECT_EQ(door->ScreenRow(6), "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500") << door->Dump();
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "Caf"));
  ASSERT_TRUE(door->Send("\xC3\xA9"));
  ASSERT_TRUE(door->WaitForTextAt(7, 1, "Caf\u00e9")) << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 200) << result << door->Dump();
  EXPECT_EQ(b.OnlyRecord().TextGrid.Row(7).substr(0, 5), "Caf\x82 ");
}

// /U: no question to the terminal, UTF-8 from the first byte; /C: CP437.
TEST(CallerTerminals, SwitchesChooseTheCharacterSetWithoutAsking) {
  const struct {
    const char* what;
    const char* param;
    Emulation emulation;
  } cases[] = {{"/U", "/U", Emulation::kUtf8}, {"-c", "-c", Emulation::kCp437Xterm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    auto door = b.Start(c.emulation, {c.param});
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    ASSERT_TRUE(door->Send("N"));
    ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
    EXPECT_EQ(door->ScreenRow(6), "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500") << door->Dump();
    EXPECT_NE(door->ScreenRow(23).find("\u25A0"), std::string::npos) << door->Dump();
    EXPECT_EQ(door->Output().find("\x1b[6n"), std::string::npos);
    EndBySigterm(*door);
  }
}

// The client behind a raw TCP connection answers with its telnet
// negotiation; none of it is a key.
TEST(CallerTerminals, RawSocketCallersTelnetNegotiationIsNoKey) {
  Board b;
  auto line = CallerLine::SocketPair(Emulation::kCp437Xterm);
  auto door = b.Start(Emulation::kUtf8, {}, line.get());
  ASSERT_TRUE(door);
  using namespace std::string_literals;
  const std::string negotiation =
      "\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfb\x20\xff\xfb\x21\xff\xfb\x22\xff\xfb\x27\xff\xfd\x05"
      "\xff\xfb\x23"
      "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
  ASSERT_EQ(negotiation.size(), 27u + 9u);
  ASSERT_TRUE(line->Send(negotiation));
  ASSERT_TRUE(line->WaitForRowText(1, kQuestion)) << line->Dump();
  // The door's first bytes ask the client to leave its line-by-line mode,
  // in which it would echo every key itself and send nothing before ENTER.
  EXPECT_EQ(line->Output().rfind("\xff\xfb\x01\xff\xfb\x03", 0), 0u)
      << ::testing::PrintToString(line->Output().substr(0, 12));
  // The question is still open: P asks for the caller's own bulletins, of
  // which there are none.
  ASSERT_TRUE(line->Send("P"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 18) << result << line->Dump();
}

// A raw telnet client is asked its terminal's name once it agrees to tell
// it; named SyncTERM, its DEL is Delete from the first key on.
TEST(CallerTerminals, RawTelnetClientNamedSyncTermDeletesWithDel) {
  Board b;
  auto line = CallerLine::SocketPair(Emulation::kCp437Xterm);
  auto door = b.Start(Emulation::kUtf8, {}, line.get());
  ASSERT_TRUE(door);
  EXPECT_TRUE(line->WaitForOutput("\xff\xfd\x18")) << "IAC DO TERMINAL-TYPE";
  ASSERT_TRUE(line->Send("\xff\xfb\x18"));
  ASSERT_TRUE(line->WaitForOutput("\xff\xfa\x18\x01\xff\xf0")) << "IAC SB TERMINAL-TYPE SEND";
  ASSERT_TRUE(line->Send(std::string("\xff\xfa\x18\x00SyncTERM\xff\xf0", 14)));
  ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*line));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "abc"));
  ASSERT_NO_FATAL_FAILURE(Key(*line, key::kHome));
  ASSERT_NO_FATAL_FAILURE(Key(*line, "\x7f"));
  ASSERT_TRUE(line->WaitForTextAt(7, 1, "bc ")) << line->Dump();
  ASSERT_TRUE(line->Send("\x1a"));
  EXPECT_EQ(door->WaitForExit().code, 200) << line->Dump();
  EXPECT_EQ(b.OnlyRecord().TextGrid.Row(7).substr(0, 3), "bc ");
}

// A Latin-1 terminal takes no C1 control from the check's character: its
// two bytes are two letters there, as on a PC, and the door stays CP437.
TEST(CallerTerminals, Latin1CallerIsTakenForCp437) {
  Board b;
  auto door = b.Start(Emulation::kLatin1);
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->Send("N"));
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
  // The line drawing went out as its CP437 bytes, not as UTF-8.
  EXPECT_NE(door->Output().find("\xC4\xC4\xC4"), std::string::npos);
  EXPECT_EQ(door->Output().find("\xE2\x94\x80"), std::string::npos);
  EndBySigterm(*door);
}

// A telnet server whose client refuses binary mode sets istrip on the
// door's terminal while the door runs: the door puts its raw mode back, so
// the 8-bit letters are stored as typed and none turns into a command
// (0x81 would be Ctrl-A, 0x99 Ctrl-Y, 0x9A Ctrl-Z).
TEST(CallerTerminals, EightBitKeysSurviveATelnetServerSettingIstrip) {
  Board b;
  auto door = b.Start(Emulation::kCp437Xterm);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*door));
  ASSERT_TRUE(door->ChangeInputModes(ISTRIP | ICRNL, 0));
  // The door looks at the modes before every read of the line; a key
  // echoed shows it has read since.
  ASSERT_NO_FATAL_FAILURE(Key(*door, "a"));
  EXPECT_EQ(door->InputModes() & ISTRIP, 0u);
  ASSERT_TRUE(door->Send("\x81\x99\x9a"));
  // 255 before a letter is no telnet command on a terminal: the letter
  // stays (the editor types no 255).
  ASSERT_TRUE(door->Send("\xff" "b"));
  ASSERT_TRUE(door->WaitForTextAt(7, 1, "a\u00fc\u00d6\u00dcb")) << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 200) << result << door->Dump();
  EXPECT_EQ(b.OnlyRecord().TextGrid.Row(7).substr(0, 6), "a\x81\x99\x9a" "b ");
}

// Header fields take letters beyond ASCII from a CP437 and from a UTF-8
// caller; characters with no CP437 form are a '?' each, where they can be
// seen not to have taken; an accent sent as a combining mark joins its
// letter.
TEST(CallerTerminals, AccentedLettersInTheHeaderAndTextBeyondCp437) {
  const struct {
    const char* what;
    Emulation emulation;
    const char* param;
    const char* to;  // as the terminal sends them
    const char* subject;
    const char* text;
  } cases[] = {
      {"CP437", Emulation::kCp437Xterm, "/C", "Ren\x82" "e", "Zo\x89's caf\x82", "Gr\x81\xe1" "e"},
      {"UTF-8", Emulation::kUtf8, "/U", "Ren\xC3\xA9" "e", "Zo\xC3\xAB's cafe\xCC\x81",
       "Gr\xC3\xBC\xC3\x9F" "e 5 \xE2\x82\xAC \xD0\x9F\xD1\x80 \xF0\x9F\x98\x80 end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    auto door = b.Start(c.emulation, {c.param});
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    ASSERT_TRUE(door->Send("N"));
    ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
    ASSERT_TRUE(door->Send(" "));
    ASSERT_TRUE(door->WaitForText(kTo)) << door->Dump();
    ASSERT_TRUE(door->Send(std::string(c.to) + "\r"));
    ASSERT_TRUE(door->WaitForText(kSubject)) << door->Dump();
    ASSERT_TRUE(door->Send(std::string(c.subject) + "\r"));
    ASSERT_TRUE(door->WaitForText(kExpiry)) << door->Dump();
    EXPECT_NE(door->ScreenText().find("Zo\u00eb's caf\u00e9"), std::string::npos) << door->Dump();
    ASSERT_TRUE(door->Send("\r"));
    ASSERT_TRUE(door->WaitForText("Enter Text")) << door->Dump();
    ASSERT_TRUE(door->Send(c.text));
    const std::string shown = c.emulation == Emulation::kUtf8 ? "Gr\u00fc\u00dfe 5 ? ?? ? end" : "Gr\u00fc\u00dfe";
    ASSERT_TRUE(door->WaitForTextAt(7, 1, shown)) << door->Dump();
    ASSERT_TRUE(door->Send("\x1a"));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 200) << result << door->Dump();
    const auto r = b.OnlyRecord();
    EXPECT_EQ(r.WhoTo, "Ren\x82" "e");
    EXPECT_NE(r.Subject.find("Zo\x89's caf\x82"), std::string::npos) << r.Subject;
    const std::string stored = c.emulation == Emulation::kUtf8 ? "Gr\x81\xe1" "e 5 ? ?? ? end" : "Gr\x81\xe1" "e";
    EXPECT_EQ(r.TextGrid.Row(7).substr(0, stored.size() + 1), stored + " ");
  }
}

// A UTF-8 caller behind a BBS that converts the door's CP437 output but
// passes the caller's typing through: the door rightly speaks CP437, and
// the letters typed in UTF-8 (each key one write) are stored as their
// CP437 bytes, in the subject as in the text; CP437 line drawing pasted in
// one piece stays byte for byte.
TEST(CallerTerminals, Utf8LettersOnACp437LineBesidePastedLineDrawing) {
  Board b;
  auto door = b.Start(Emulation::kCp437Xterm, {"/C"});
  ASSERT_TRUE(door);
  const std::vector<std::string> typed = {"c", "r", "\xC3\xA8", "m", "e", " ", "b", "r", "\xC3\xBB", "l", "\xC3\xA9", "e"};
  const std::string stored = "cr\x8Ame br\x96l\x82" "e";
  auto type = [&] {
    for (const std::string& k : typed) ASSERT_TRUE(door->Send(k));
  };
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->Send("N"));
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
  ASSERT_TRUE(door->Send(" "));
  ASSERT_TRUE(door->WaitForText(kTo)) << door->Dump();
  ASSERT_TRUE(door->Send("\r"));
  ASSERT_TRUE(door->WaitForText(kSubject)) << door->Dump();
  ASSERT_NO_FATAL_FAILURE(type());
  ASSERT_TRUE(door->WaitForText("cr\u00e8me br\u00fbl\u00e9e")) << door->Dump();
  ASSERT_TRUE(door->Send("\r"));
  ASSERT_TRUE(door->WaitForText(kExpiry)) << door->Dump();
  ASSERT_TRUE(door->Send("\r"));
  ASSERT_TRUE(door->WaitForText("Enter Text")) << door->Dump();
  ASSERT_NO_FATAL_FAILURE(type());
  const std::vector<std::string> art = {
      "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB",   // ╔═══╦═══╗
      "\xBA A \xBA B \xBA",                       // ║ A ║ B ║
      "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9",   // ╠═══╬═══╣
      "\xB0\xB1\xB2\xDB \xC3\xC4\xC4\xB4 \x82t\x82",  // ░▒▓█ ├──┤ été
  };
  std::string paste = "\r";
  for (const std::string& row : art) paste += row + "\r";
  ASSERT_TRUE(door->Send(paste));
  ASSERT_TRUE(door->WaitForTextAt(11, 1, "\u2591\u2592\u2593\u2588 \u251c\u2500\u2500\u2524 \u00e9t\u00e9"))
      << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 200) << result << door->Dump();
  const auto r = b.OnlyRecord();
  EXPECT_NE(r.Subject.find(stored), std::string::npos) << ::testing::PrintToString(r.Subject);
  EXPECT_EQ(r.TextGrid.Row(7).substr(0, stored.size() + 1), stored + " ");
  for (size_t i = 0; i < art.size(); ++i) {
    EXPECT_EQ(r.TextGrid.Row(8 + static_cast<int>(i)).substr(0, art[i].size() + 1), art[i] + " ") << i;
  }
}

// Where a question takes any key, a lone Esc is one; in a field it is not
// typed.
TEST(CallerTerminals, LoneEscAnswersQuestionsThatTakeAnyKey) {
  Board b;
  auto door = b.Start(Emulation::kCp437Xterm);
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->Send(key::kEsc));
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
  ASSERT_TRUE(door->Send(key::kEsc));
  ASSERT_TRUE(door->WaitForText(kTo)) << door->Dump();
  ASSERT_TRUE(door->Send(key::kEsc));
  ASSERT_TRUE(door->Send("Ann\r"));
  ASSERT_TRUE(door->WaitForText(kSubject)) << door->Dump();
  EXPECT_EQ(door->ScreenText().find("\u2190"), std::string::npos) << door->Dump();
  EndBySigterm(*door);
}

// What waited on the line before the door started (the Enter that chose
// the door from the BBS's menu, keys typed blind) answers nothing: the
// first question waits for a key typed once it is shown. On the door's
// terminal and on a raw TCP connection alike.
TEST(CallerTerminals, KeysTypedBeforeTheDoorStartedAnswerNothing) {
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "raw TCP connection" : "terminal");
    Board b;
    std::unique_ptr<CallerLine> line;
    std::unique_ptr<PtySession> door;
    // P would ask for the caller's bulletins, of which there are none: the
    // door would end at once.
    const std::string ahead = "P\r\n";
    if (socket) {
      line = CallerLine::SocketPair(Emulation::kCp437Xterm);
      ASSERT_TRUE(line->Send(ahead));
      door = b.Start(Emulation::kUtf8, {}, line.get());
    } else {
      PtyOptions o = b.Options(Emulation::kCp437Xterm);
      o.typed_before_start = ahead;
      door = StartDoor(o);
    }
    ASSERT_TRUE(door);
    ScreenWatcher& caller = socket ? static_cast<ScreenWatcher&>(*line) : *door;
    ASSERT_TRUE(caller.WaitForRowText(1, kQuestion)) << caller.Dump();
    ASSERT_TRUE(caller.Send("N"));
    ASSERT_TRUE(caller.WaitForRowText(23, kBanner)) << caller.Dump();
    EndBySigterm(*door);
  }
}

// A SyncTERM caller: Backspace 8, Delete DEL, and in Doorway mode the
// editing keys as NUL and the PC scan code; beside a PuTTY caller, whose
// Backspace is DEL. Each erases left with Backspace and deletes at the
// cursor with Delete, and no scan code is typed as a letter.
TEST(CallerTerminals, SyncTermsKeysBesidePuttys) {
  using namespace std::string_literals;
  const struct {
    const char* terminal;
    const char* term;  // TERM as the door gets it
    std::string backspace, del, left, home, down;
  } terminals[] = {
      // Behind a telnet server, which names the terminal as its client did.
      {"SyncTERM in Doorway mode", "syncterm", "\x08", "\x7f", "\0K"s, "\0G"s, "\0P"s},
      // Behind a BBS that gives every caller's door one name of its own.
      {"SyncTERM", "pc3", "\x08", "\x7f", "\x1b[D", "\x1b[H", "\x1b[B"},
      {"PuTTY", "xterm", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[1~", "\x1b[B"},
      {"PuTTY behind the BBS", "pc3", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[1~", "\x1b[B"},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.terminal);
    Board b;
    PtyOptions o = b.Options(Emulation::kCp437Xterm);
    o.term = t.term;
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*door));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "XHello wprldx"));
    ASSERT_TRUE(door->Send(t.backspace));
    ASSERT_TRUE(door->WaitForTextAt(7, 1, "XHello wprld ")) << door->Dump();
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Key(*door, t.left));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "o"));
    ASSERT_NO_FATAL_FAILURE(Key(*door, t.home));
    ASSERT_NO_FATAL_FAILURE(Key(*door, t.del));
    ASSERT_NO_FATAL_FAILURE(Key(*door, t.down));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "2"));
    ASSERT_TRUE(door->WaitForTextAt(7, 1, "Hello world ")) << door->Dump();
    ASSERT_TRUE(door->Send("\x1a"));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 200) << result << door->Dump();
    const auto r = b.OnlyRecord();
    EXPECT_EQ(r.TextGrid.Row(7).substr(0, 12), "Hello world ");
    EXPECT_EQ(r.TextGrid.Row(8).substr(0, 2), "2 ");
  }
}

// A window that shrank and grew back has its screen drawn again; Ctrl-L
// does it at any time in the editor. A window too small at the start is
// told once what the door needs.
TEST(CallerTerminals, RedrawAfterTheWindowGrowsBackAndOnCtrlL) {
  Board b;
  auto door = b.Start(Emulation::kCp437Xterm);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(ReachTheEditor(*door));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "Hi"));
  door->Resize(60, 20);
  // A key read since shows the door has looked at the window since.
  ASSERT_NO_FATAL_FAILURE(Key(*door, key::kLeft));
  size_t from = door->OutputSize();
  door->Resize(80, 25);
  ASSERT_TRUE(door->WaitForOutput("\x1b[2J\x1b[H", kDefaultTimeout, from)) << door->Dump();
  ASSERT_TRUE(door->WaitForRowText(23, "Enter Text")) << door->Dump();
  EXPECT_TRUE(door->WaitForTextAt(7, 1, "Hi ")) << door->Dump();
  EXPECT_EQ(door->ScreenRow(1).rfind("  From:", 0), 0u) << door->Dump();
  EXPECT_TRUE(door->WaitForCursor({7, 2})) << door->Dump();
  from = door->OutputSize();
  ASSERT_TRUE(door->Send("\x0c"));
  ASSERT_TRUE(door->WaitForOutput("\x1b[2J\x1b[H", kDefaultTimeout, from)) << door->Dump();
  ASSERT_TRUE(door->WaitForCursor({7, 2})) << door->Dump();
  ASSERT_NO_FATAL_FAILURE(Key(*door, "!"));
  ASSERT_TRUE(door->Send("\x1a"));
  EXPECT_EQ(door->WaitForExit().code, 200) << door->Dump();
  EXPECT_EQ(b.OnlyRecord().TextGrid.Row(7).substr(0, 3), "H! ");

  Board small;
  PtyOptions o = small.DoorOptions({});
  o.lang = "C";
  o.emulation_from_lang = false;
  o.emulation = Emulation::kCp437Xterm;
  o.columns = 64;
  o.rows = 20;
  auto cramped = StartDoor(o);
  ASSERT_TRUE(cramped);
  ASSERT_TRUE(cramped->WaitForText("Your window is 64 x 20; this door needs 80 x 23.")) << cramped->Dump();
  EXPECT_TRUE(cramped->WaitForRowText(1, kQuestion)) << cramped->Dump();
  EndBySigterm(*cramped);
}

}  // namespace
}  // namespace tkw::ptytest
