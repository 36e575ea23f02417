/*
 * Takes a sample kept text through its whole life: turned into bytes and parsed back, written to
 * disk, then searched for by board. The disk tests use the real file system in scratch
 * directories, so mode bits, links and the fallback to TMPDIR are the system's own. Expected file
 * contents come from KeptTextBytes, whose form the first test pins down.
 */
#include "common/kept_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::ScratchDir;

KeptText Sample() {
  KeptText t;
  t.Reason = KeptReason::kCallEnded;
  t.Caller = "JOHN SMITH";
  t.From = "John";
  t.To = "All";
  t.Subject = "Party";
  t.Expires = "03-15-27";
  t.Kept = "03-01-27";
  t.Board = "/srv/bbs/CONFIG.TKW";
  t.Rows = {"Hello there", "", "  and more"};
  return t;
}

TEST(KeptText, WrittenAndReadBackWithEveryField) {
  // A new bulletin gets no Editing line at all, and parsing must then leave that field empty.
  for (const bool edit : {false, true}) {
    KeptText t = Sample();
    if (edit) t.Editing = "02-20-27 Old news";
    const std::string bytes = KeptTextBytes(t);
    EXPECT_TRUE(bytes.starts_with("Tackwright: a bulletin left unsaved when the call ended\r\nCaller:  JOHN SMITH\r\n"));
    EXPECT_EQ(bytes.find("Editing: ") != std::string::npos, edit);
    // The first CR LF ends the last header line and the second is the blank separator. The blank
    // row after "Hello there" belongs to the text, so the parser may split only at the first blank
    // line.
    EXPECT_TRUE(bytes.ends_with("\r\n\r\nHello there\r\n\r\n  and more\r\n")) << bytes;
    KeptText back;
    ASSERT_TRUE(ParseKeptText(bytes, &back));
    EXPECT_EQ(back.Caller, t.Caller);
    EXPECT_EQ(back.Subject, t.Subject);
    EXPECT_EQ(back.Kept, t.Kept);
    EXPECT_EQ(back.Board, t.Board);
    EXPECT_EQ(back.Editing, t.Editing);
    EXPECT_EQ(back.Rows, t.Rows);
    EXPECT_EQ(back.Reason, KeptReason::kCallEnded);
  }
  KeptText none;
  // The last case has a well-formed header line, From, but no Caller.
  for (const char* bytes : {"", "Hello\r\n", "Tackwright: something else\r\nCaller:  X\r\n\r\n",
                            "Tackwright: a bulletin that could not be stored\r\nFrom:    X\r\n\r\n"}) {
    EXPECT_FALSE(ParseKeptText(bytes, &none)) << bytes;
  }
}

// Private from the start, under a name nobody can take first, in the board's
// own directory; a shared one only when that refuses.
TEST(KeptText, APrivateFileUnderAnUnguessableNameInTheBoardsDirectoryFirst) {
  ScratchDir board;
  ScratchDir shared;
  const char* old = ::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the string getenv returned; old itself later only
  // tells set from unset.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", shared.path().c_str(), 1);
  const KeptText t = Sample();
  std::string first, second;
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), board.path() + "/BULLETIN.TKW", t, &first).ok());
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), board.path() + "/BULLETIN.TKW", t, &second).ok());
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(path.rfind(board.path() + "/UNSAVED-", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps setuid, setgid and sticky bits too, so the mode must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(testing::ReadBytes(path), KeptTextBytes(t));
  }
  // A board directory that takes no file: the shared one, just as private.
  ScratchDir gone;
  std::string elsewhere;
  // NODIR is never created, so creating a file there fails and TMPDIR is next.
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), gone.path() + "/NODIR/BULLETIN.TKW", t, &elsewhere).ok());
  EXPECT_EQ(elsewhere.rfind(shared.path() + "/UNSAVED-", 0), 0u) << elsewhere;
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// What the door offers and the nightly run names: this board's kept texts
// only, private files only, never through a planted link or another board's.
TEST(KeptText, FoundOnlyForItsBoardAndOnlyAsPrivateFiles) {
  ScratchDir board;
  const std::string home = board.path() + "/";
  const std::string data = home + "BULLETIN.TKW";
  KeptText mine = Sample();
  mine.Board = home + "CONFIG.TKW";
  KeptText older = mine;
  // Earlier by date, though "12-30-26" sorts after "03-01-27" as text: the order must compare the
  // year first.
  older.Kept = "12-30-26";
  older.Caller = "MARY";
  KeptText other = mine;
  // Lies in the same directory as the others; only its Board line sets it apart.
  other.Board = "/elsewhere/CONFIG.TKW";
  std::string a, b, c;
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), data, mine, &a).ok());
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), data, older, &b).ok());
  ASSERT_TRUE(WriteKeptText(RealFileSystem(), data, other, &c).ok());
  ASSERT_TRUE(board.Write("UNSAVED-OPEN.TXT", KeptTextBytes(mine)));  // readable by all: not ours
  ASSERT_EQ(::chmod((home + "UNSAVED-OPEN.TXT").c_str(), 0644), 0);
  // The target is itself a valid text of this board, so following the link would list it twice.
  ASSERT_EQ(::symlink(a.c_str(), (home + "UNSAVED-LINK.TXT").c_str()), 0);
  const std::vector<KeptText> found = FindKeptTexts(RealFileSystem(), data, mine.Board);
  // Five names match the pattern; the other board's, the readable one and the link drop out.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Caller, "MARY");  // kept first
  EXPECT_EQ(found[0].Path, b);
  EXPECT_EQ(found[1].Path, a);
  EXPECT_EQ(found[1].Rows, mine.Rows);
}

}  // namespace
}  // namespace tkw
