#include "common/bulletins.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/journal.h"
#include "common/replace_file.h"
#include "tests/support/data_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::DataFile;
using testing::HeaderBytes;
using testing::PathExists;
using testing::ReadBytes;
using testing::RecordBytesOf;
using testing::ScratchDir;
using testing::WriteBytes;

BulletinRecord Bulletin(const std::string& owner, const std::string& subject, std::uint16_t expires = 40000,
                        char fill = '.') {
  BulletinRecord r = testing::StoredBulletin(owner, subject, expires);
  r.Created = 39990;
  r.TextGrid.At(1, 1) = fill;
  r.TextGrid.At(22, 79) = fill;
  return r;
}

BulletinFileHeader HeaderWithCount(std::uint16_t count, std::uint8_t marker = 0) {
  BulletinFileHeader h;
  h.BulletinCount = count;
  h.Unused[10] = marker;  // the unused bytes must travel unchanged
  h.Unused[1893] = marker;
  return h;
}

std::vector<BulletinRecord> Fixture(int n) {
  std::vector<BulletinRecord> v;
  for (int i = 1; i <= n; ++i) {
    v.push_back(Bulletin(i % 2 ? "John Smith" : "Mary Major", "Subject " + std::to_string(i),
                         static_cast<std::uint16_t>(40000 + i), static_cast<char>('a' + i)));
  }
  return v;
}

TEST(BulletinRecord, EncodesFieldByFieldAtTheirOffsets) {
  BulletinRecord r = Bulletin("John Smith", "   Centred   ");
  r.TextGrid.At(2, 3) = 'X';
  const std::string b = RecordBytesOf(r);
  ASSERT_EQ(b.size(), 1897u);
  EXPECT_EQ(b[0], '\0');
  EXPECT_EQ(b.substr(1, 11), std::string("\x0aJohn Smith"));
  EXPECT_EQ(b.substr(37, 11), std::string("\x0aJohn Smith"));
  EXPECT_EQ(b.substr(73, 9), std::string("\x08" "Everyone"));
  EXPECT_EQ(b.substr(109, 14), std::string("\x0d   Centred   "));  // centred, spaces kept
  EXPECT_EQ(b.substr(155, 4), std::string("\x40\x9c\x36\x9c", 4));  // 40000, 39990
  EXPECT_EQ(b[159], '.');
  EXPECT_EQ(b[159 + 79 + 2], 'X');  // row 2, column 3
  EXPECT_EQ(b[1896], '.');          // row 22, column 79
  EXPECT_EQ(b[160], ' ');
  BulletinRecord back;
  RecordBytes raw{};
  std::copy(b.begin(), b.end(), raw.begin());
  DecodeBulletinRecord(raw, &back);
  EXPECT_EQ(back, r);
}

TEST(BulletinRecord, LengthBytesBeyondCapacityAreClamped) {
  RecordBytes raw{};
  raw.fill('Z');
  for (std::size_t off : {1u, 37u, 73u}) raw[off] = 200;
  raw[109] = 46;
  BulletinRecord r;
  DecodeBulletinRecord(raw, &r);
  EXPECT_EQ(r.UserName, std::string(35, 'Z'));
  EXPECT_EQ(r.WhoFrom.size(), 35u);
  EXPECT_EQ(r.WhoTo.size(), 35u);
  EXPECT_EQ(r.Subject, std::string(45, 'Z'));
}

TEST(DisplayNumber, NewestIsOne) {
  EXPECT_EQ(DisplayNumber(3, 3), 1);
  EXPECT_EQ(DisplayNumber(3, 1), 3);
  EXPECT_EQ(RecordNumber(3, 1), 3);
  EXPECT_EQ(RecordNumber(5, 3), 3);
  EXPECT_EQ(RecordNumber(5, 1), 5);
}

TEST(SameOwner, UpperCasesOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"john smith", "JOHN SMITH", true}, {"John Smith", "john smith", true}, {"John", "John ", false},
      {"J\x84rg", "J\x8erg", false},  // CP437 umlauts are not letters here
      {"A-1", "a-1", true},            {"[x]", "{X}", false},                  {"", "", true},
      // Stored before drop-file names lost their control bytes.
      {"\x1b[1mJOHN\x07 SMITH\xff", "[1mjohn smith", true},
      {"\x01", "", true},             {"JO\x7fHN", "JOHNX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameOwner(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(CreateBulletinFile, HeaderOnlyAndNeverOverwrites) {
  ScratchDir dir;
  bool created = false;
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), dir / "BULLETIN.TKW", &created).ok());
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadBytes(dir / "BULLETIN.TKW"), std::string(1897, '\0'));

  const std::string existing = DataFile(HeaderWithCount(1, 7), Fixture(1));
  WriteBytes(dir / "BULLETIN.TKW", existing);
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), dir / "bulletin.tkw", &created).ok());
  EXPECT_FALSE(created);
  EXPECT_EQ(ReadBytes(dir / "BULLETIN.TKW"), existing);
  EXPECT_EQ(CreateBulletinFile(RealFileSystem(), dir / "NODIR/BULLETIN.TKW", nullptr).code(), 3);
}

TEST(ReserveNewBulletin, CountsInMemoryOnly) {
  BulletinFileHeader h = HeaderWithCount(4);
  ReserveNewBulletin(&h);
  EXPECT_EQ(h.BulletinCount, 5);
  ReleaseNewBulletin(&h);
  EXPECT_EQ(h.BulletinCount, 4);
  BulletinFileHeader full = HeaderWithCount(65535);
  ReserveNewBulletin(&full);
  EXPECT_EQ(full.BulletinCount, 65535);
  BulletinFileHeader none;
  ReleaseNewBulletin(&none);
  EXPECT_EQ(none.BulletinCount, 0);
}

TEST(CountAndList, ReadEveryRecordOfTheHeader) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  auto records = Fixture(5);  // John owns 1, 3, 5
  records[2].UserName = "JOHN SMITH";
  WriteBytes(path, DataFile(HeaderWithCount(5, 9), records));

  BulletinFileHeader h;
  int own = -1;
  ASSERT_TRUE(CountCallerBulletins(RealFileSystem(), path, "john smith", &h, &own).ok());
  EXPECT_EQ(own, 3);
  EXPECT_EQ(h, HeaderWithCount(5, 9));

  std::vector<OwnBulletin> list;
  BulletinFileHeader listed;
  ASSERT_TRUE(ListCallerBulletins(RealFileSystem(), path, "John Smith", &list, &listed).ok());
  EXPECT_EQ(listed, h);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].RecordNumber, 1);
  EXPECT_EQ(list[1].RecordNumber, 3);
  EXPECT_EQ(list[2].RecordNumber, 5);
  EXPECT_EQ(list[1].Record, records[2]);

  BulletinRecord r;
  ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), path, 2, &r).ok());
  EXPECT_EQ(r, records[1]);
  EXPECT_EQ(ReadBulletinRecord(RealFileSystem(), path, 6, &r).code(), 100);
  EXPECT_EQ(ReadBulletinRecord(RealFileSystem(), path, 0, &r).code(), 100);
}

// The plain store: the header held in memory at record 0, the bulletin at
// its record number. With no other writer in between, StoreBulletin must end
// with exactly these bytes.
std::string PlainStore(std::string file, const BulletinFileHeader& header, int position, const BulletinRecord& r) {
  const std::string h = HeaderBytes(header);
  file.replace(0, h.size(), h);
  const std::size_t at = static_cast<std::size_t>(position) * 1897;
  if (file.size() < at + 1897) file.resize(at + 1897, '\0');
  file.replace(at, 1897, RecordBytesOf(r));
  return file;
}

TEST(StoreBulletin, FirstBulletinIntoANewFile) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), path, nullptr).ok());
  const BulletinRecord b = Bulletin("John Smith", "Hello");
  StoreResult res;
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, b, nullptr, 0, &res).ok());
  EXPECT_EQ(res.RecordNumber, 1);
  EXPECT_EQ(res.BulletinCount, 1);
  EXPECT_TRUE(res.Appended);
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.size(), 3794u);
  EXPECT_EQ(bytes, DataFile(HeaderWithCount(1), {b}));
  EXPECT_EQ(DisplayNumber(res.BulletinCount, res.RecordNumber), 1);
}

TEST(StoreBulletin, WithoutOtherWritersMatchesThePlainStore) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const auto records = Fixture(3);
  const std::string before = DataFile(HeaderWithCount(3, 0x55), records);

  // A new bulletin: the door reserved count 4.
  WriteBytes(path, before);
  const BulletinRecord fresh = Bulletin("Mary Major", "Fourth");
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, fresh, nullptr, 0, nullptr).ok());
  EXPECT_EQ(ReadBytes(path), PlainStore(before, HeaderWithCount(4, 0x55), 4, fresh));

  // An edit of record 2 of 3: rewritten in place, count unchanged.
  WriteBytes(path, before);
  BulletinRecord edited = records[1];
  edited.Subject = "Changed";
  edited.Created = 41000;
  StoreResult res;
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, edited, &records[1], 2, &res).ok());
  EXPECT_EQ(res.RecordNumber, 2);
  EXPECT_FALSE(res.Appended);
  EXPECT_EQ(res.BulletinCount, 3);
  EXPECT_EQ(ReadBytes(path), PlainStore(before, HeaderWithCount(3, 0x55), 2, edited));
}

// What the door read at its start, and what a maintenance run did to the
// file before the door saved.
TEST(StoreBulletin, AfterACompactionTheRecordIsFoundByContent) {
  struct Case {
    const char* name;
    std::vector<int> removed;  // record numbers the maintenance run removed
    int edited;                // record number the door read, 0 for a new bulletin
    int expected_position;
    bool appended;
  } cases[] = {
      {"edit moved forward", {1, 2}, 4, 2, false},
      {"edit in place, later records gone", {5}, 3, 3, false},
      {"edited record removed: appended", {3}, 3, 6, true},
      {"new bulletin behind the file's last record", {1, 2, 3}, 0, 4, true},
      {"one left: new second record", {1, 2, 3, 4, 5}, 0, 2, true},
      {"all removed: new first record", {1, 2, 3, 4, 5, 6}, 0, 1, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "BULLETIN.TKW";
    const auto records = Fixture(6);
    std::vector<BulletinRecord> kept;
    for (int i = 1; i <= 6; ++i) {
      if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end()) kept.push_back(records[i - 1]);
    }
    WriteBytes(path, DataFile(HeaderWithCount(static_cast<std::uint16_t>(kept.size()), 3), kept));

    BulletinRecord mine = c.edited ? records[static_cast<std::size_t>(c.edited - 1)] : Bulletin("New", "New");
    mine.Subject = "Saved by the door";
    StoreResult res;
    ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, mine,
                c.edited ? &records[static_cast<std::size_t>(c.edited - 1)] : nullptr, c.edited, &res)
                    .ok())
        << c.name;
    EXPECT_EQ(res.RecordNumber, c.expected_position) << c.name;
    EXPECT_EQ(res.Appended, c.appended) << c.name;
    std::vector<BulletinRecord> expected = kept;
    if (c.appended) {
      expected.push_back(mine);
    } else {
      expected[static_cast<std::size_t>(c.expected_position - 1)] = mine;
    }
    EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(static_cast<std::uint16_t>(expected.size()), 3), expected))
        << c.name;
  }
}

TEST(StoreBulletin, DamagedOrVanishedFiles) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const auto records = Fixture(3);
  const BulletinRecord mine = Bulletin("New", "New");

  // The file vanished (a maintenance run erased it): made anew, bulletin 1.
  StoreResult res;
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, mine, nullptr, 0, &res).ok());
  EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(1), {mine}));

  // A record behind the count, or a count beyond the records: damaged, and
  // nothing is written.
  for (const std::string& damaged : {DataFile(HeaderWithCount(2), records), DataFile(HeaderWithCount(500), records),
                                     DataFile(HeaderWithCount(3), records) + "torn"}) {
    WriteBytes(path, damaged);
    EXPECT_EQ(StoreBulletin(RealFileSystem(), path, mine, nullptr, 0, &res).code(), 100);
    EXPECT_EQ(ReadBytes(path), damaged);
  }

  // A file shorter than its header is refused and left as it is.
  WriteBytes(path, std::string(1000, '\0'));
  EXPECT_EQ(StoreBulletin(RealFileSystem(), path, mine, nullptr, 0, nullptr).code(), 100);
  EXPECT_EQ(ReadBytes(path), std::string(1000, '\0'));
}

TEST(LockedBulletinFile, CompactionKeepsOrderHeaderAndRights) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const auto records = Fixture(4);
  WriteBytes(path, DataFile(HeaderWithCount(4, 0xEE), records));
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);

  LockedBulletinFile f(RealFileSystem());
  ASSERT_TRUE(f.Open(dir / "bulletin.tkw").ok());
  EXPECT_EQ(f.BulletinCount(), 4);
  BulletinRecord r;
  ASSERT_TRUE(f.ReadRecord(4, &r).ok());
  EXPECT_EQ(r, records[3]);
  EXPECT_EQ(f.ReadRecord(5, &r).code(), 100);

  std::vector<bool> remove(5, false);
  remove[1] = remove[3] = true;
  ASSERT_TRUE(f.Compact(remove).ok());
  EXPECT_EQ(f.BulletinCount(), 2);
  ASSERT_TRUE(f.ReadRecord(2, &r).ok());  // reads the new file
  EXPECT_EQ(r, records[3]);
  ASSERT_TRUE(f.Close().ok());

  EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(2, 0xEE), {records[1], records[3]}));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_FALSE(PathExists(ReplacementName(path)));
}

TEST(LockedBulletinFile, CompactingEverythingThenDeleting) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  WriteBytes(path, DataFile(HeaderWithCount(3, 1), Fixture(3)));
  LockedBulletinFile f(RealFileSystem());
  ASSERT_TRUE(f.Open(path).ok());
  ASSERT_TRUE(f.Compact(std::vector<bool>(10, true)).ok());
  EXPECT_EQ(ReadBytes(path), HeaderBytes(HeaderWithCount(0, 1)));
  ASSERT_TRUE(f.Delete().ok());
  ASSERT_TRUE(f.Close().ok());
  EXPECT_FALSE(PathExists(path));
}

TEST(LockedBulletinFile, ShortMarkVectorKeepsTheRest) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const auto records = Fixture(3);
  WriteBytes(path, DataFile(HeaderWithCount(3), records));
  LockedBulletinFile f(RealFileSystem());
  ASSERT_TRUE(f.Open(path).ok());
  ASSERT_TRUE(f.Compact({false, true}).ok());
  ASSERT_TRUE(f.Close().ok());
  EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(2), {records[1], records[2]}));
}

// The whole compaction, failed at each of its file operations in turn: the
// data file is always the old one or the new one, byte for byte.
TEST(LockedBulletinFile, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  const auto records = Fixture(40);  // more than one batch of records
  const std::string old_file = DataFile(HeaderWithCount(40, 0x42), records);
  std::vector<bool> remove(41, false);
  std::vector<BulletinRecord> kept;
  for (int i = 1; i <= 40; ++i) {
    remove[static_cast<std::size_t>(i)] = i % 3 == 0;
    if (i % 3 != 0) kept.push_back(records[static_cast<std::size_t>(i - 1)]);
  }
  const std::string new_file = DataFile(HeaderWithCount(static_cast<std::uint16_t>(kept.size()), 0x42), kept);

  const long total = testing::RunFailingEachOperation([&](FaultyFileSystem& fs) {
    ScratchDir dir;
    const std::string path = dir / "BULLETIN.TKW";
    WriteBytes(path, old_file);
    Status s;
    {
      LockedBulletinFile f(fs);
      s = f.Open(path);
      if (s.ok()) s = f.Compact(remove);
      const Status closed = f.Close();
      if (s.ok()) s = closed;
    }
    const std::string now = ReadBytes(path);
    if (!fs.failed()) {
      EXPECT_TRUE(s.ok()) << s.Report();
      EXPECT_EQ(now, new_file);
      return;
    }
    EXPECT_TRUE(now == old_file || now == new_file);
    EXPECT_FALSE(s.ok()) << "a failed operation, yet the run reported success";
    // Without a crash the run cleans up after itself.
    if (!fs.crashed()) {
      EXPECT_FALSE(PathExists(ReplacementName(path)));
    }
  });
  EXPECT_GT(total, 10);
}

// Every change stopped at each of its steps, the machine gone from there on
// (no undo of its own), or with that one step failing (the store undoes
// itself). For each: the next program to take the lock puts the file back
// to the old bytes or finds the new ones, says so in at most one line, and
// the next save and the next nightly compaction succeed. Never a file that
// the readers would refuse.
TEST(InterruptedChange, TheNextProgramFindsTheOldOrTheNewFile) {
  const auto records = Fixture(3);
  const std::string three = DataFile(HeaderWithCount(3), records);
  const BulletinRecord mine = Bulletin("New", "New");
  BulletinRecord edited = records[1];
  edited.TextGrid.Fill('E');  // every row of the text changes
  const std::string bare = HeaderBytes(BulletinFileHeader{});
  struct Case {
    const char* name;
    std::string start;  // "" with no_file: nothing there yet
    bool no_file;
    const BulletinRecord* original;  // the edit's bulletin as listed
    int original_record;
    std::string after;
    std::string also_old;  // another form of "as before" (an empty file's header)
    bool short_writes;
  } cases[] = {
      {"a new bulletin", three, false, nullptr, 0, DataFile(HeaderWithCount(4), {records[0], records[1], records[2], mine}), "", false},
      {"a new bulletin, writes cut short", three, false, nullptr, 0,
       DataFile(HeaderWithCount(4), {records[0], records[1], records[2], mine}), "", true},
      {"an edit in place", three, false, &records[1], 2, DataFile(HeaderWithCount(3), {records[0], edited, records[2]}), "", false},
      {"an edit in place, writes cut short", three, false, &records[1], 2,
       DataFile(HeaderWithCount(3), {records[0], edited, records[2]}), "", true},
      {"into an empty file", "", false, nullptr, 0, DataFile(HeaderWithCount(1), {mine}), bare, false},
      {"into a file yet to be made", "", true, nullptr, 0, DataFile(HeaderWithCount(1), {mine}), bare, true},
  };
  std::vector<std::string> told;
  SetRecoveryReporter([&](const std::string& line) { told.push_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BulletinRecord& stored = c.original != nullptr ? edited : mine;
    long total = 0;
    for (bool crash : {false, true}) {
      for (long k = 0; k <= total; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k) + (crash ? ", stopped there" : ", failing alone"));
        ScratchDir dir;
        const std::string path = dir / "BULLETIN.TKW";
        if (!c.no_file) WriteBytes(path, c.start);
        FaultyFileSystem fs(RealFileSystem());
        fs.FailAt(k, crash, c.short_writes);
        const Status s = StoreBulletin(fs, path, stored, c.original, c.original_record, nullptr);
        if (k == 0) {
          ASSERT_TRUE(s.ok()) << s.Report();
          total = fs.operations();
        }
        if (!crash || k == 0) {
          // A store that could still undo itself did: nothing is left to recover.
          EXPECT_FALSE(PathExists(DataFileJournalName(RealFileSystem(), path)));
        }
        told.clear();
        {
          DataFileLock next(RealFileSystem());
          ASSERT_TRUE(next.Take(path, LockKind::kExclusive, kLockWait).ok());
        }
        EXPECT_LE(told.size(), 1u);
        const std::string now = PathExists(path) ? ReadBytes(path) : std::string();
        const bool old = now == c.start || (!c.also_old.empty() && now == c.also_old);
        EXPECT_TRUE(old || now == c.after) << now.size() << " bytes";
        EXPECT_EQ(s.ok(), now == c.after) << s.Report();
        EXPECT_FALSE(PathExists(DataFileJournalName(RealFileSystem(), path)));

        // The next caller's save and the next nightly run go ahead.
        const BulletinRecord later = Bulletin("Later", "Later");
        StoreResult res;
        ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, later, nullptr, 0, &res).ok());
        const int before = now.empty() ? 0 : static_cast<int>(now.size() / 1897) - 1;
        EXPECT_EQ(res.BulletinCount, before + 1);
        LockedBulletinFile nightly(RealFileSystem());
        ASSERT_TRUE(nightly.Open(path).ok());
        ASSERT_TRUE(nightly.Compact({false, true}).ok());
        ASSERT_TRUE(nightly.Close().ok());
        EXPECT_EQ(ReadBytes(path).size(), static_cast<std::size_t>(before + 1) * 1897);
      }
    }
    EXPECT_GT(total, 8);
  }
  SetRecoveryReporter({});
}

// A journal left by a save that never committed is played back once, with
// one line; a journal cut short, or one written for a file that has been
// replaced since, is dropped without touching the file.
TEST(InterruptedChange, JournalsThatDoNotFitAreRemovedAndTheFileLeftAlone) {
  const auto records = Fixture(2);
  const std::string two = DataFile(HeaderWithCount(2), records);
  std::vector<std::string> told;
  SetRecoveryReporter([&](const std::string& line) { told.push_back(line); });
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const std::string journal = DataFileJournalName(RealFileSystem(), path);
  WriteBytes(path, two);
  FileInfo info;
  ASSERT_TRUE(RealFileSystem().Stat(path, &info).ok());
  Journal j{info.device, info.inode, two.size(), {{0, two.substr(0, 1897)}}};
  const std::string whole = EncodeJournal(j);
  struct Case {
    const char* name;
    std::string journal;
    std::string data;
    std::string after;
    const char* told;
  } cases[] = {
      {"whole, over a torn tail", whole, two + std::string(900, 'x'), two, "rolled back"},
      {"whole, over a header counting one more", whole, DataFile(HeaderWithCount(3), records) + RecordBytesOf(records[0]),
       two, "rolled back"},
      {"cut short", whole.substr(0, whole.size() - 3), two, two, "before it changed"},
      {"empty", "", two, two, "before it changed"},
      {"not ours", std::string(5000, 'J'), two, two, "before it changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written in place, so the file keeps the identity the journal names.
    {
      std::unique_ptr<File> f;
      ASSERT_TRUE(RealFileSystem().Open(path, OpenMode::kReadWrite, &f).ok());
      ASSERT_TRUE(f->Truncate(0).ok());
      ASSERT_TRUE(f->Write(c.data.data(), c.data.size()).ok());
    }
    WriteBytes(journal, c.journal);
    told.clear();
    BulletinFileHeader h;
    int own = 0;
    // A reader finds it too, and recovers before it reads.
    ASSERT_TRUE(CountCallerBulletins(RealFileSystem(), path, "John Smith", &h, &own).ok());
    EXPECT_EQ(h.BulletinCount, 2);
    EXPECT_EQ(ReadBytes(path), c.after);
    EXPECT_FALSE(PathExists(journal));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
  }
  // A journal of a file that a compaction has since replaced is never
  // played over the new one.
  WriteBytes(journal, whole);
  WriteBytes(dir / "NEW", DataFile(HeaderWithCount(1), {records[0]}));
  ASSERT_TRUE(RealFileSystem().Rename(dir / "NEW", path).ok());
  told.clear();
  LockedBulletinFile f(RealFileSystem());
  ASSERT_TRUE(f.Open(path).ok());
  EXPECT_EQ(f.BulletinCount(), 1);
  EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(1), {records[0]}));
  EXPECT_FALSE(PathExists(journal));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("no longer there"), std::string::npos) << told[0];
  SetRecoveryReporter({});
}

TEST(LockedBulletinFile, RefusesDamagedFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"torn header", std::string(1896, '\0'), 100},
      {"count beyond the records", DataFile(HeaderWithCount(3), Fixture(2)), 100},
      {"count 65535, no records", HeaderBytes(HeaderWithCount(65535)), 100},
      {"torn last record, count right", DataFile(HeaderWithCount(2), Fixture(2)) + "xyz", 100},
      {"count below the records", DataFile(HeaderWithCount(1), Fixture(2)), 100},
      {"count 0, records behind it", DataFile(HeaderWithCount(0), Fixture(3)), 100},
      {"count right", DataFile(HeaderWithCount(2), Fixture(2)), 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "BULLETIN.TKW", c.bytes);
    LockedBulletinFile f(RealFileSystem());
    EXPECT_EQ(f.Open(dir / "BULLETIN.TKW").code(), c.code) << c.name;
    f.Close();
    EXPECT_EQ(ReadBytes(dir / "BULLETIN.TKW"), c.bytes) << c.name;  // untouched
  }
  ScratchDir dir;
  LockedBulletinFile f(RealFileSystem());
  EXPECT_EQ(f.Open(dir / "BULLETIN.TKW").code(), 2);
}

// Damaged data files through every reader and writer: a clear error or a
// sound result, never a crash or a read outside the record.
TEST(DataFile, MalformedFilesThroughEveryOperation) {
  const auto two = Fixture(2);
  RecordBytes wild{};
  wild.fill(0xFF);  // every length byte 255, every day 65535
  const std::string wild_record(wild.begin(), wild.end());
  struct Case {
    const char* name;
    std::string bytes;
    int count_code;   // CountCallerBulletins and ListCallerBulletins
    int own;          // bulletins of "John Smith" found
    int locked_code;  // LockedBulletinFile::Open, and so the generator
    int store_code;   // StoreBulletin of a new bulletin
    int stored_at;
  } cases[] = {
      {"torn header", std::string(1000, '\0'), 100, 0, 100, 100, 0},
      {"count beyond the records", DataFile(HeaderWithCount(9), two), 100, 0, 100, 100, 0},
      {"count below the records", DataFile(HeaderWithCount(1), two), 100, 0, 100, 100, 0},
      {"torn last record", DataFile(HeaderWithCount(2), two) + std::string(900, 'x'), 100, 0, 100, 100, 0},
      {"lengths beyond capacity", HeaderBytes(HeaderWithCount(1)) + wild_record, 0, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "BULLETIN.TKW";
    WriteBytes(path, c.bytes);
    BulletinFileHeader h;
    int own = -1;
    EXPECT_EQ(CountCallerBulletins(RealFileSystem(), path, "John Smith", &h, &own).code(), c.count_code) << c.name;
    if (c.count_code == 0) {
      EXPECT_EQ(own, c.own) << c.name;
    }
    std::vector<OwnBulletin> list;
    EXPECT_EQ(ListCallerBulletins(RealFileSystem(), path, "John Smith", &list).code(), c.count_code) << c.name;
    {
      LockedBulletinFile f(RealFileSystem());
      EXPECT_EQ(f.Open(path).code(), c.locked_code) << c.name;
      BulletinRecord r;
      for (int i = 1; c.locked_code == 0 && i <= f.BulletinCount(); ++i) {
        ASSERT_TRUE(f.ReadRecord(i, &r).ok()) << c.name;
        EXPECT_LE(r.Subject.size(), 45u);
      }
    }
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;  // reading changed nothing
    StoreResult res;
    EXPECT_EQ(StoreBulletin(RealFileSystem(), path, Bulletin("New", "New"), nullptr, 0, &res).code(),
              c.store_code) << c.name;
    if (c.store_code == 0) {
      EXPECT_EQ(res.RecordNumber, c.stored_at) << c.name;
    } else {
      EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
    }
  }
}

// The data file is 0644 on most boards, so any local user may open it for
// reading, and a lock needs no more. Such a lock holds nobody off: the
// writers' lock is on a file of its own that others cannot open, and one
// found open to others is closed to them.
TEST(DataFileLock, AReadOnlyHolderOfTheDataFileHoldsNobodyOff) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  WriteBytes(path, DataFile(HeaderWithCount(2), Fixture(2)));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);

  StoreOptions quick;
  quick.lock_wait = std::chrono::milliseconds(200);
  StoreResult res;
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, Bulletin("New", "New"), quick, &res).ok());
  EXPECT_EQ(res.BulletinCount, 3);
  ASSERT_TRUE(CheckBulletinFileWritable(RealFileSystem(), path, std::chrono::milliseconds(200)).ok());
  LockedBulletinFile nightly(RealFileSystem());
  nightly.set_lock_wait(std::chrono::milliseconds(200));
  ASSERT_TRUE(nightly.Open(path).ok());
  ASSERT_TRUE(nightly.Compact({false, true}).ok());
  ASSERT_TRUE(nightly.Close().ok());
  ::close(reader);

  const std::string lock = DataFileLockName(RealFileSystem(), path);
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);
  ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, Bulletin("New", "Again"), quick, &res).ok());
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// In a board directory others may write, another local user plants the
// names a save uses beside the data file: its journal (a link out of the
// board, a link to a name not yet made, a journal of their own making that
// would "put back" their bytes) or its lock file (theirs, held). The save
// goes ahead at once, no file outside the board changes, and none of the
// planted bytes reaches the data file.
TEST(DataFileLock, NamesAnotherUserPlantsBesideTheDataFileAreNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  constexpr uid_t kOther = 65534;
  const auto records = Fixture(2);
  const std::string before = DataFile(HeaderWithCount(2), records);
  BulletinRecord forged = records[0];
  forged.Subject = "Planted";
  enum class Plant { kJournalLink, kDanglingJournalLink, kForgedJournal, kHeldLockFile, kLockFileLink };
  const struct {
    const char* name;
    Plant plant;
  } cases[] = {
      {"a journal linked to a file outside", Plant::kJournalLink},
      {"a journal linked to a name outside not yet made", Plant::kDanglingJournalLink},
      {"a journal of their making", Plant::kForgedJournal},
      {"a lock file of theirs, held", Plant::kHeldLockFile},
      // Once ended as "path not found", which the nightly run took for a
      // missing data file.
      {"a lock file linked out of the board", Plant::kLockFileLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir top;
    const std::string board = top / "board";
    const std::string outside = top / "outside";
    ASSERT_EQ(::mkdir(board.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(board.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    const std::string target = outside + "/target";
    WriteBytes(target, "root only\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string path = board + "/BULLETIN.TKW";
    WriteBytes(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string journal = DataFileJournalName(RealFileSystem(), path);
    const std::string lock = DataFileLockName(RealFileSystem(), path);
    int held = -1;
    switch (c.plant) {
      case Plant::kJournalLink:
      case Plant::kDanglingJournalLink:
        ASSERT_EQ(::symlink(c.plant == Plant::kJournalLink ? target.c_str() : (outside + "/new").c_str(), journal.c_str()), 0);
        ASSERT_EQ(::lchown(journal.c_str(), kOther, kOther), 0);
        break;
      case Plant::kForgedJournal: {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        Journal j;
        j.device = st.st_dev;
        j.inode = st.st_ino;
        j.length = before.size();
        j.segments.push_back({layout::kBulletinRecordSize, RecordBytesOf(forged)});
        WriteBytes(journal, EncodeJournal(j));
        ASSERT_EQ(::chown(journal.c_str(), kOther, kOther), 0);
        break;
      }
      case Plant::kHeldLockFile:
        held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::fchmod(held, 0666), 0);
        ASSERT_EQ(::fchown(held, kOther, kOther), 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        break;
      case Plant::kLockFileLink:
        ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
        ASSERT_EQ(::lchown(lock.c_str(), kOther, kOther), 0);
        break;
    }

    StoreOptions quick;
    quick.lock_wait = std::chrono::milliseconds(200);
    StoreResult res;
    const Status stored = StoreBulletin(RealFileSystem(), path, Bulletin("New", "New"), quick, &res);
    EXPECT_TRUE(stored.ok()) << stored.Report();
    // Compared whole, not printed: a data file is thousands of bytes.
    EXPECT_TRUE(ReadBytes(path) == DataFile(HeaderWithCount(3), {records[0], records[1], Bulletin("New", "New")}))
        << "the data file is not the old one with the new bulletin";
    EXPECT_EQ(ReadBytes(target), "root only\n");
    EXPECT_FALSE(PathExists(outside + "/new"));
    if (held >= 0) ::close(held);
  }
}

// Many writers at once each wait on the lock itself: every one gets it as
// the one before lets go, and a holder that keeps it ends the wait at the
// bound, not before.
TEST(DataFileLock, WaitersGetTheLockWhenItGoesAndGiveUpAtTheBound) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  WriteBytes(path, DataFile(HeaderWithCount(0), {}));
  constexpr int kWriters = 16;
  std::vector<std::thread> writers;
  std::vector<Status> stored(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      stored[static_cast<std::size_t>(i)] =
          StoreBulletin(RealFileSystem(), path, Bulletin("W" + std::to_string(i), "S" + std::to_string(i)), nullptr,
                        0, nullptr);
    });
  }
  for (std::thread& t : writers) t.join();
  for (const Status& s : stored) EXPECT_TRUE(s.ok()) << s.Report();
  EXPECT_EQ(ReadBytes(path).size(), (kWriters + 1) * 1897u);

  DataFileLock holder(RealFileSystem());
  ASSERT_TRUE(holder.Take(path, LockKind::kExclusive, kLockWait).ok());
  const auto start = std::chrono::steady_clock::now();
  StoreOptions quick;
  quick.lock_wait = std::chrono::milliseconds(300);
  int told = 0;
  quick.while_busy = [&] { ++told; };
  StoreResult res;
  const Status s = StoreBulletin(RealFileSystem(), path, Bulletin("Late", "Late"), quick, &res);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(s.code(), 5);
  EXPECT_TRUE(res.LockTimedOut);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReadBytes(path).size(), (kWriters + 1) * 1897u);
}

// With several nodes in the door, another door may remove an empty data
// file between a door's look for it and its count: the count finds a board
// without bulletins, not a failure before the first question.
TEST(CountCallerBulletins, AFileRemovedMeanwhileHoldsNone) {
  ScratchDir dir;
  BulletinFileHeader h = HeaderWithCount(7);
  int own = -1;
  ASSERT_TRUE(CountCallerBulletins(RealFileSystem(), dir / "BULLETIN.TKW", "John Smith", &h, &own).ok());
  EXPECT_EQ(own, 0);
  EXPECT_EQ(h.BulletinCount, 0);
  std::vector<OwnBulletin> list{OwnBulletin{}};
  ASSERT_TRUE(ListCallerBulletins(RealFileSystem(), dir / "BULLETIN.TKW", "John Smith", &list).ok());
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(PathExists(dir / "BULLETIN.TKW"));
}

// Callers on several nodes at once: the limits hold again at the save, and
// an edit never overwrites what another node's save changed meanwhile.
TEST(StoreBulletin, EveryNodeAtOnceChecksLimitsAndChangesUnderTheLock) {
  const auto records = Fixture(3);  // John Smith owns records 1 and 3
  BulletinRecord theirs = records[0];
  theirs.TextGrid.Fill('T');  // another node's edit of the same bulletin
  BulletinRecord mine = records[0];
  mine.TextGrid.Fill('M');
  struct Case {
    const char* name;
    const BulletinRecord* stored_first;  // another node's edit, stored before ours
    const BulletinRecord* original;      // ours: the bulletin as we read it (null: a new one)
    int total_limit;
    int own_limit;
    StoreOutcome outcome;
    int count_after;
  } cases[] = {
      {"a new bulletin with room", nullptr, nullptr, 5, 3, StoreOutcome::kNew, 4},
      {"a new bulletin at the total", nullptr, nullptr, 4, 3, StoreOutcome::kOverTotalLimit, 3},
      {"a new bulletin at the caller's own", nullptr, nullptr, 9, 2, StoreOutcome::kOverOwnLimit, 3},
      {"an edit of the bulletin as read", nullptr, &records[0], 4, 2, StoreOutcome::kEdited, 3},
      {"an edit of a bulletin another node changed", &theirs, &records[0], 9, 3, StoreOutcome::kEditChangedStoredNew, 4},
      {"the same with no room", &theirs, &records[0], 4, 3, StoreOutcome::kEditChangedNotStored, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir / "BULLETIN.TKW";
    WriteBytes(path, DataFile(HeaderWithCount(3), records));
    if (c.stored_first != nullptr) {
      ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, *c.stored_first, &records[0], 1, nullptr).ok());
    }
    const std::string before = ReadBytes(path);
    StoreOptions o;
    o.original = c.original;
    o.original_record = c.original != nullptr ? 1 : 0;
    o.total_limit = c.total_limit;
    o.own_limit = c.own_limit;
    o.every_node = true;
    StoreResult res;
    const BulletinRecord& ours = c.original != nullptr ? mine : records[0];
    ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, ours, o, &res).ok());
    EXPECT_EQ(res.Outcome, c.outcome);
    const std::string now = ReadBytes(path);
    EXPECT_EQ(now.size(), (c.count_after + 1) * 1897u);
    if (c.count_after == 3 && c.outcome != StoreOutcome::kEdited) {
      EXPECT_TRUE(now == before);
    }
    if (c.stored_first != nullptr) {
      // The other node's text stands where it was.
      EXPECT_TRUE(testing::RecordAt(now, 1) == theirs);
      if (c.outcome == StoreOutcome::kEditChangedStoredNew) {
        EXPECT_TRUE(testing::RecordAt(now, 4) == mine);
      }
    }
  }
}

// Many nodes at once against the total: never one bulletin past it.
TEST(StoreBulletin, SaversAtOnceNeverPassTheTotal) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  WriteBytes(path, DataFile(HeaderWithCount(2), Fixture(2)));
  constexpr int kSavers = 12;
  constexpr int kTotal = 8;  // room for 5 more: the door counts the new one with the stored
  std::vector<StoreResult> results(kSavers);
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i) {
    savers.emplace_back([&, i] {
      StoreOptions o;
      o.total_limit = kTotal;
      o.own_limit = 1;
      o.every_node = true;
      ASSERT_TRUE(StoreBulletin(RealFileSystem(), path, Bulletin("Node " + std::to_string(i), "S"), o,
                  &results[static_cast<std::size_t>(i)])
                      .ok());
    });
  }
  for (std::thread& t : savers) t.join();
  int stored = 0;
  for (const StoreResult& r : results) {
    EXPECT_TRUE(r.Outcome == StoreOutcome::kNew || r.Outcome == StoreOutcome::kOverTotalLimit);
    stored += r.Outcome == StoreOutcome::kNew ? 1 : 0;
  }
  EXPECT_EQ(stored, kTotal - 1 - 2);
  EXPECT_EQ(ReadBytes(path).size(), static_cast<std::size_t>(kTotal - 1 + 1) * 1897u);
}

// A door that saves while the maintenance run holds the file waits, and then
// writes into the compacted file, never into the replaced one.
TEST(StoreBulletin, WaitsForACompactionAndWritesIntoTheNewFile) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  const auto records = Fixture(4);
  WriteBytes(path, DataFile(HeaderWithCount(4), records));
  const BulletinRecord mine = Bulletin("Door", "Stored meanwhile");

  LockedBulletinFile maint(RealFileSystem());
  ASSERT_TRUE(maint.Open(path).ok());
  Status stored;
  StoreResult res;
  std::thread door([&] { stored = StoreBulletin(RealFileSystem(), path, mine, nullptr, 0, &res); });
  ASSERT_TRUE(maint.Compact({false, true, true, false, false}).ok());
  ASSERT_TRUE(maint.Close().ok());
  door.join();
  ASSERT_TRUE(stored.ok()) << stored.Report();
  EXPECT_EQ(res.RecordNumber, 3);
  EXPECT_EQ(ReadBytes(path), DataFile(HeaderWithCount(3), {records[2], records[3], mine}));
}

TEST(DeleteBulletinFileIfEmpty, OnlyAFileWithoutBulletins) {
  ScratchDir dir;
  const std::string path = dir / "BULLETIN.TKW";
  EXPECT_TRUE(DeleteBulletinFileIfEmpty(RealFileSystem(), path).ok());  // nothing there
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), path, nullptr).ok());
  ASSERT_TRUE(DeleteBulletinFileIfEmpty(RealFileSystem(), dir / "bulletin.tkw").ok());
  EXPECT_FALSE(PathExists(path));
  WriteBytes(path, DataFile(HeaderWithCount(1), Fixture(1)));
  ASSERT_TRUE(DeleteBulletinFileIfEmpty(RealFileSystem(), path).ok());
  EXPECT_TRUE(PathExists(path));
  WriteBytes(path, "");
  ASSERT_TRUE(DeleteBulletinFileIfEmpty(RealFileSystem(), path).ok());
  EXPECT_FALSE(PathExists(path));
  // Small files that are no data file stay: a configuration named as the
  // data file by mistake, or any other short file.
  for (std::size_t size : {std::size_t{1209}, std::size_t{1999}, std::size_t{1}}) {
    WriteBytes(path, std::string(size, 'x'));
    ASSERT_TRUE(DeleteBulletinFileIfEmpty(RealFileSystem(), path).ok());
    EXPECT_TRUE(PathExists(path)) << size;
  }
}

}  // namespace
}  // namespace tkw
