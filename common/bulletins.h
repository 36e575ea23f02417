// The bulletin data file: its header record, its bulletin records, and the
// operations the door and the maintenance run perform on it.
//
// Every program takes the data file's lock (DataFileLock) before it opens
// the file: writers (the door's store, creation, compaction and deletion)
// alone, readers together. The lock lives in a file of its own beside the
// data file that only the board's user and group can open, so no other
// local user who may read the data file can hold writers off.
//
// Every change is a transaction with one commit point: a store writes a
// rollback journal (common/journal.h) before it touches the file and
// removes it at commit; creation and compaction write a new file and rename
// it into place. The next program to take the lock finds a change that was
// cut short and undoes it (RecoverDataFile) before anything else.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/fileio.h"
#include "common/filesystem.h"
#include "common/records.h"

namespace tkw {

inline constexpr const char* kDefaultBulletinFile = "BULLETIN.TKW";

// Record 0. Everything behind the count is carried as read.
struct BulletinFileHeader {
  std::uint8_t Reserved = 0;
  std::uint16_t BulletinCount = 0;
  std::array<std::uint8_t, layout::kHeaderUnusedSize> Unused{};

  bool operator==(const BulletinFileHeader&) const = default;
};

// The 22 x 79 text as a screen image: the character at screen row r (1..22)
// and column c (1..79). Cells are CP437 bytes.
struct BulletinGrid {
  static constexpr int kRows = static_cast<int>(layout::kGridRows);
  static constexpr int kCols = static_cast<int>(layout::kGridCols);
  std::array<char, layout::kGridSize> Cells{};

  // 1-based; the caller keeps r in 1..22 and c in 1..79.
  char& At(int r, int c) { return Cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
  char At(int r, int c) const { return Cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
  // The 79 bytes of row r (1..22).
  std::string_view Row(int r) const {
    return std::string_view(Cells.data() + static_cast<std::size_t>((r - 1) * kCols), layout::kGridCols);
  }
  void Fill(char c) { Cells.fill(c); }

  bool operator==(const BulletinGrid&) const = default;
};

// Records 1 to BulletinCount. A default-constructed record is the all-zero
// record (the door's cleared buffer); a new bulletin's grid starts as spaces
// (NewBulletinRecord).
struct BulletinRecord {
  std::uint8_t Reserved = 0;
  std::string UserName;  // string[35]: the owner
  std::string WhoFrom;   // string[35]
  std::string WhoTo;     // string[35]
  std::string Subject;   // string[45]
  std::uint16_t Expires = 0;  // day number
  std::uint16_t Created = 0;  // day number
  BulletinGrid TextGrid;

  bool operator==(const BulletinRecord&) const = default;
};

// A zero record whose grid is all spaces.
BulletinRecord NewBulletinRecord();

using RecordBytes = std::array<std::uint8_t, layout::kBulletinRecordSize>;

// Field by field, little-endian; zero bytes behind a string's text. Decoding
// takes a length byte above the field's capacity as the capacity.
void EncodeBulletinHeader(const BulletinFileHeader& h, std::span<std::uint8_t, layout::kBulletinRecordSize> out);
void DecodeBulletinHeader(std::span<const std::uint8_t, layout::kBulletinRecordSize> in, BulletinFileHeader* h);
void EncodeBulletinRecord(const BulletinRecord& r, std::span<std::uint8_t, layout::kBulletinRecordSize> out);
void DecodeBulletinRecord(std::span<const std::uint8_t, layout::kBulletinRecordSize> in, BulletinRecord* r);

// Display number n = BulletinCount - record + 1 (the newest is 1); the same
// formula turns a display number back into a record number.
inline int DisplayNumber(int bulletin_count, int record_number) { return bulletin_count - record_number + 1; }
inline int RecordNumber(int bulletin_count, int display_number) { return bulletin_count - display_number + 1; }

// A record belongs to a caller when the upper-cased names are equal, control
// bytes left out on both sides (SameName): a bulletin stored under a name
// that still held them stays its caller's.
bool SameOwner(std::string_view a, std::string_view b);
inline bool IsOwnedBy(const BulletinRecord& r, std::string_view caller) { return SameOwner(r.UserName, caller); }

// The lock file and the journal of a data file: its name (links followed)
// with ".lck" and ".jnl" added.
std::string DataFileLockName(FileSystem& fs, const std::string& data_path);
std::string DataFileJournalName(FileSystem& fs, const std::string& data_path);

// The data file's lock, held from Take until Release (or the end of the
// object). An exclusive Take recovers an interrupted change first; a shared
// one that finds one takes the lock alone for the recovery, then shares it.
// Never take two at once in one process: they would wait for each other.
class DataFileLock {
 public:
  explicit DataFileLock(FileSystem& fs) : fs_(fs) {}
  ~DataFileLock();
  DataFileLock(const DataFileLock&) = delete;
  DataFileLock& operator=(const DataFileLock&) = delete;

  // Waits at most `wait` for other holders (while_busy runs once when the
  // wait begins). A wait that runs out is code 5 with *timed_out set.
  Status Take(const std::string& data_path, LockKind kind, std::chrono::milliseconds wait,
              const std::function<void()>& while_busy = {}, bool* timed_out = nullptr);
  Status Release();
  bool held() const { return file_ != nullptr; }
  // Removes the lock file, still held, once the data file is gone: a board
  // without bulletins keeps neither. A program waiting on it takes the lock
  // again on the next one.
  Status RemoveLockFile();

 private:
  Status OpenLockFile(const std::string& data_path);
  Status OpenOwnLockFile(const std::string& name, const std::string& data_path);

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> file_;
};

// Puts back a data file whose last change was cut short, under an
// exclusive DataFileLock: a whole journal is played back (its bytes
// written where they were, the file cut to its old length, flushed) and
// removed; a journal cut short itself (its save had not yet touched the
// file) or one of another file is removed; an empty data file (its
// creation cut short) gets its empty header. Each says so in one line to
// the recovery reporter. A file damaged with no journal to explain it is
// left as it is; its readers report it.
Status RecoverDataFile(FileSystem& fs, const std::string& path);

// Where the recovery's line goes: the door's console, the nightly run's
// log. Standard error until a program says otherwise.
void SetRecoveryReporter(std::function<void(const std::string&)> report);

// Create: when the file does not exist, makes it hold only a header with
// BulletinCount 0 and all other bytes zero (1897 bytes), under the lock,
// as a whole new file renamed into place. An existing file is left alone
// (*created false).
Status CreateBulletinFile(FileSystem& fs, const std::string& path, bool* created);

// Count a caller's bulletins: reads the header, then every record, counting
// those the caller owns. A damaged file (DataFileAgrees) is code 100; a file
// removed meanwhile (another node's door, the nightly run) holds none.
Status CountCallerBulletins(FileSystem& fs, const std::string& path, std::string_view caller,
                            BulletinFileHeader* header, int* own_count);

// Reserve a number for a new bulletin: the header in memory counts it
// (nothing is written); the edit path takes the increment back. Neither goes
// past the 16-bit range.
void ReserveNewBulletin(BulletinFileHeader* header);
void ReleaseNewBulletin(BulletinFileHeader* header);

// List a caller's bulletins: every record the caller owns, in file order; a
// damaged file is code 100.
struct OwnBulletin {
  int RecordNumber = 0;
  BulletinRecord Record;
};
// *header, when given, gets the header of the same reading.
Status ListCallerBulletins(FileSystem& fs, const std::string& path, std::string_view caller,
                           std::vector<OwnBulletin>* own, BulletinFileHeader* header = nullptr);

// One record by number (1 = the oldest); a record behind the end of the file
// is code 100.
Status ReadBulletinRecord(FileSystem& fs, const std::string& path, int record_number, BulletinRecord* record);

// Whether a stored record is the bulletin a door read before: the same owner
// (byte for byte), creation day and header (sender, addressee, subject,
// expiry). Its text is the caller's to change; its place is not fixed, as a
// compaction moves records forward.
bool SameBulletin(const BulletinRecord& stored, const BulletinRecord& read);

// Store. Under the writer lock the header is read anew; the old header and
// the bytes of the record about to be overwritten go into the journal,
// flushed, and then the bulletin record is written, then the header, the
// file is flushed and the journal removed: the commit. A failure before
// the commit puts the file back as it was (or leaves the journal for the
// next program when even that fails); nothing after it counts as a failure
// of the store.
// - original null (a new bulletin): the record goes behind the file's last
//   record, number BulletinCount + 1 of the header as it is now, and the
//   header is written with that count;
// - original set (an edit of the bulletin the door listed at
//   original_record): the record is written where that bulletin now lies
//   (SameBulletin; its old place when it is still there, else the nearest
//   before it, as a compaction only moves records forward). A record the
//   caller does not own is never written. When the bulletin is gone (the
//   maintenance run removed it) it is stored as a new one if the limits
//   allow, otherwise nothing is written (kEditGoneNotStored).
// Everything in the header behind the count is written back as just read;
// an edit leaves the header as it is.
// A data file that has vanished in the meantime is created first. A file
// whose size and count disagree (DataFileAgrees) is damaged: code 100 and
// nothing written. With no other writer between the door's reading and its
// store the file ends byte for byte as the plain "header, then record at its
// number" store leaves it.
//
// With every_node set (callers on several nodes at once) two more checks
// hold, under the lock, against the file as it is then:
// - a new bulletin is stored only while the limits leave room for it
//   (total_limit, own_limit as for an edit whose bulletin is gone);
//   otherwise nothing is written (kOverTotalLimit, kOverOwnLimit);
// - an edit is written in place only over the bulletin exactly as it was
//   read, text and all: one another save changed meanwhile (another node's
//   edit of the same bulletin) is left as it is, and the edit is stored as
//   a new bulletin if the limits allow (kEditChangedStoredNew), otherwise
//   nothing is written (kEditChangedNotStored).
enum class StoreOutcome {
  kNew,                   // a new bulletin, appended
  kEdited,                // the edited bulletin rewritten where it lies
  kEditGoneStoredNew,     // the edited bulletin was gone: appended as new
  kEditGoneNotStored,     // gone, and the limits leave no room: nothing written
  kOverTotalLimit,        // every_node: the board holds its total already
  kOverOwnLimit,          // every_node: the caller holds their own limit already
  kEditChangedStoredNew,  // every_node: changed by another save meanwhile: appended as new
  kEditChangedNotStored,  // changed meanwhile, and no room: nothing written
};
struct StoreResult {
  int RecordNumber = 0;    // where the bulletin now lies (0 when not stored)
  int BulletinCount = 0;   // the count written into the header
  bool Appended = false;   // true for a new bulletin or an edit whose original had gone
  StoreOutcome Outcome = StoreOutcome::kNew;
  bool LockTimedOut = false;  // another program held the file past the bound
  // A failure after the commit (closing the file): the bulletin is stored
  // all the same; the console may be told.
  Status AfterCommit;
};
struct StoreOptions {
  const BulletinRecord* original = nullptr;  // the edited bulletin as listed
  int original_record = 0;                   // where it was listed
  // For an edit whose bulletin is gone: stored as new only while the file
  // then holds fewer than total_limit bulletins (0: no limit) and the owner
  // fewer than own_limit (negative: no limit), the door's own limits.
  int total_limit = 0;
  int own_limit = -1;
  bool every_node = false;
  std::chrono::milliseconds lock_wait = kLockWait;
  // Runs once when another program holds the lock and the store waits.
  std::function<void()> while_busy;
  // Runs once the bulletin is committed, before the lock goes:
  // the door regenerates the display files there, so a maintenance run can
  // neither interleave its own regeneration with the door's nor remove
  // bulletins the door is writing out. Not run when nothing was written.
  std::function<void()> then_under_lock;
};
Status StoreBulletin(FileSystem& fs, const std::string& path, const BulletinRecord& record,
                     const StoreOptions& options, StoreResult* result);
inline Status StoreBulletin(FileSystem& fs, const std::string& path, const BulletinRecord& record,
                            const BulletinRecord* original, int original_record, StoreResult* result) {
  StoreOptions options;
  options.original = original;
  options.original_record = original_record;
  return StoreBulletin(fs, path, record, options, result);
}

// A data file is its header and exactly BulletinCount whole records; a size
// that says otherwise (a count below or above the records, a torn record at
// the end) is damage that no program repairs on a guess: code 100, naming
// the file and both figures.
Status DataFileAgrees(const std::string& path, std::uint64_t size, unsigned count);

// The door's look before its first question: the data file exists (created
// when missing), this process may write it, an interrupted change is
// recovered, and it is not damaged. Any failure is the report the door ends
// with; a lock held past `wait` sets *timed_out.
Status CheckBulletinFileWritable(FileSystem& fs, const std::string& path, std::chrono::milliseconds wait = kLockWait,
                                 bool* timed_out = nullptr);

// What a reader of an opened data file holds: the file, its name and the
// header read at the open.
class OpenedBulletinFile {
 public:
  const BulletinFileHeader& header() const { return header_; }
  // Closes the file (a writer's lock goes with it); closing twice is harmless.
  Status Close();

 protected:
  explicit OpenedBulletinFile(FileSystem& fs) : fs_(fs), lock_(fs) {}
  ~OpenedBulletinFile() = default;
  // Whether record_number is one of the header's bulletins, the file open.
  Status CheckRecordNumber(int record_number) const;

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> file_;
  BulletinFileHeader header_;
  DataFileLock lock_;  // held by LockedBulletinFile only
};

// Read for display: the header, then records by number (the generator
// reads from BulletinCount down to 1). It takes no lock: the generator runs
// under the lock of the writer that called it. Records come from the file in runs of
// up to kReadAhead, in the direction the reader walks, so a pass over a
// thousand records costs some thirty system calls instead of a thousand;
// the run buffer (60 kB) is all the reader holds.
class BulletinReader : public OpenedBulletinFile {
 public:
  static constexpr int kReadAhead = 32;

  explicit BulletinReader(FileSystem& fs) : OpenedBulletinFile(fs) {}
  // Opens the file and reads the header. A damaged file (DataFileAgrees) is
  // code 100 here, before anything is shown or written.
  Status Open(const std::string& path);
  // Record 1 to BulletinCount.
  Status Read(int record_number, BulletinRecord* record);
  // The same record's 1897 bytes as stored, undecoded, for a reader that
  // looks at a few fields only (decode them with record_codec.h); valid
  // until the next Read, Peek or Close.
  Status Peek(int record_number, const std::uint8_t** bytes);

 private:
  std::vector<std::uint8_t> run_;  // records first_ .. first_ + run_count_ - 1
  int first_ = 0;
  int run_count_ = 0;
  int last_read_ = 0;
};

// Removal and deletion for the maintenance run: the data file opened under the writer
// lock, held from reading the header until Close, across the compaction.
class LockedBulletinFile : public OpenedBulletinFile {
 public:
  explicit LockedBulletinFile(FileSystem& fs) : OpenedBulletinFile(fs) {}
  ~LockedBulletinFile();
  LockedBulletinFile(const LockedBulletinFile&) = delete;
  LockedBulletinFile& operator=(const LockedBulletinFile&) = delete;

  // How long Open waits for another writer's lock (kLockWait unless set).
  void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  // Takes the lock (recovering an interrupted change), opens the existing
  // file (code 2 when missing) and reads the header. A lock held by another
  // past the wait is code 5; a damaged file (DataFileAgrees) code 100.
  Status Open(const std::string& path);
  int BulletinCount() const { return header_.BulletinCount; }
  // Record 1 to BulletinCount.
  Status ReadRecord(int record_number, BulletinRecord* record);

  // Remove by compaction: remove[i] set (for i in 1..BulletinCount; the
  // vector may be shorter, absent entries keep their record) removes record
  // i. The kept records, in their order, and the header with the new count
  // (its other bytes as read) are written to a new file beside the data
  // file, which is flushed to disk and renamed over it: a failure or a crash
  // at any step leaves either the old file or the new one, whole. The new
  // file gets the old one's permission bits. On failure the old file stays
  // in use.
  Status Compact(const std::vector<bool>& remove);

  // Delete the data file, still under the lock; Close afterwards.
  Status Delete();

 private:
  std::uint64_t records_in_file_ = 0;
  std::chrono::milliseconds lock_wait_ = kLockWait;
};

// Delete for the door's exit: erases the file when it exists, is smaller
// than 2000 bytes and is a bare header (1897 bytes), so it holds no
// bulletin; any other short file is no data file of ours and stays. Taken
// only when its lock is free at once: a writer holding it is storing a
// bulletin (so the file is not to go), and the door's end never waits.
Status DeleteBulletinFileIfEmpty(FileSystem& fs, const std::string& path);

}  // namespace tkw
