#include "common/bulletins.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/descriptor.h"
#include "common/journal.h"
#include "common/record_codec.h"
#include "common/text.h"
#include "common/replace_file.h"

namespace tkw {

using namespace layout;

namespace {

constexpr std::uint64_t kRecord = kBulletinRecordSize;
constexpr std::uint16_t kMaxCount = 0xFFFF;
// How often a lock is taken again when its file was removed while we waited
// (each round means another program removed the last bulletin meanwhile).
constexpr int kLockRounds = 100;

std::uint64_t OffsetOf(std::uint64_t record_number) { return record_number * kRecord; }

Status ShortFile(const std::string& path, const std::string& what) {
  return Status::Error(dos_error::kDiskReadError, path, what);
}

// Whether the user uid could write a file of these rights and ownership.
// A file beside the data file that a save relies on (its journal, its lock
// file) counts only when its maker could have written the data file itself:
// in a directory others may write, anyone else's journal would put their
// bytes into the file, and their lock file would be theirs to hold.
bool MayWrite(std::uint32_t uid, const FileInfo& file) {
  if (uid == 0 || uid == file.owner || (file.mode & 0002) != 0) return true;
  if ((file.mode & 0020) == 0) return false;
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return false;
  if (pw.pw_gid == file.group) return true;
  int n = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(n));
  return std::find(groups.begin(), groups.end(), static_cast<gid_t>(file.group)) != groups.end();
}

// A file beside the data file made by this program's user, or by one who
// may write the data file.
bool MadeByTheBoard(std::uint32_t uid, const FileInfo& data) {
  return uid == static_cast<std::uint32_t>(::geteuid()) || MayWrite(uid, data);
}

std::string UserLabel(std::uint32_t uid) { return "user " + std::to_string(uid); }

// The whole bulletin records behind the header, from the file's length; a
// file shorter than its header is damaged.
Status CountRecords(File& file, const std::string& path, std::uint64_t* records, std::uint64_t* size_out = nullptr) {
  std::uint64_t size = 0;
  Status s = file.Size(&size);
  if (!s.ok()) return s;
  if (size < kRecord) return ShortFile(path, "data file shorter than its header record");
  *records = size / kRecord - 1;
  if (size_out != nullptr) *size_out = size;
  return Status::Ok();
}

Status ReadHeaderRecord(File& file, const std::string& path, BulletinFileHeader* header) {
  RecordBytes bytes{};
  Status s = file.Seek(0);
  if (!s.ok()) return s;
  s = file.ReadExact(bytes.data(), bytes.size(), path);
  if (!s.ok()) return s;
  DecodeBulletinHeader(bytes, header);
  return Status::Ok();
}

Status ReadRecordAt(File& file, const std::string& path, std::uint64_t number, BulletinRecord* record) {
  RecordBytes bytes;
  Status s = file.ReadExactAt(OffsetOf(number), bytes.data(), bytes.size(), path);
  if (!s.ok()) return s;
  DecodeBulletinRecord(bytes, record);
  return Status::Ok();
}

// The whole records of an opened file and its header, which must count
// exactly those records.
Status ReadCheckedHeader(File& file, const std::string& path, BulletinFileHeader* header, std::uint64_t* records) {
  std::uint64_t size = 0;
  Status s = CountRecords(file, path, records, &size);
  if (!s.ok()) return s;
  s = ReadHeaderRecord(file, path, header);
  if (!s.ok()) return s;
  return DataFileAgrees(path, size, header->BulletinCount);
}

std::function<void(const std::string&)>& Reporter() {
  static std::function<void(const std::string&)> report;
  return report;
}

void Report(const std::string& line) {
  if (Reporter()) {
    Reporter()(line);
    return;
  }
  static_cast<void>(WriteAllToDescriptor(2, line + "\n"));
}

// The bare header of a new data file, renamed into place whole: no program
// ever finds the file there with less than its header.
Status CreateUnderLock(FileSystem& fs, const std::string& path) {
  RecordBytes bytes{};
  EncodeBulletinHeader(BulletinFileHeader{}, bytes);
  return ReplaceFile(fs, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Whether the data file needs RecoverDataFile: a journal beside it, or the
// file there but empty.
bool NeedsRecovery(FileSystem& fs, const std::string& path) {
  FileInfo journal;
  if (fs.Stat(DataFileJournalName(fs, path), &journal).ok() && journal.kind != FileKind::kMissing) return true;
  FileInfo data;
  return fs.Stat(path, &data).ok() && data.kind == FileKind::kRegular && data.size == 0;
}

Status RemoveJournal(FileSystem& fs, const std::string& journal) {
  Status s = fs.Unlink(journal);
  if (!s.ok()) return s;
  return fs.SyncDirectoryOf(journal);
}

// Writes the journal of a change whole and makes it durable, name and all,
// before the data file is touched.
Status WriteJournal(FileSystem& fs, const std::string& journal, const Journal& j) {
  const std::string bytes = EncodeJournal(j);
  // Under the lock any journal of ours was played back or removed: what
  // is at the name now is another's (a link out of the board, say). It
  // goes, never followed, and ours is made new.
  static_cast<void>(fs.Unlink(journal));
  std::unique_ptr<File> file;
  Status s = fs.Open(journal, OpenMode::kCreateExclusive, &file);
  if (s.ok()) s = file->Write(bytes.data(), bytes.size());
  if (s.ok()) s = file->Sync();
  if (s.ok()) s = file->Close();
  if (s.ok()) s = fs.SyncDirectoryOf(journal);
  return s;
}

// Reads records 1 to BulletinCount, one by one, of a file that is not
// damaged.
template <typename Visit>
Status ScanRecords(FileSystem& fs, const std::string& path, BulletinFileHeader* header, Visit visit) {
  DataFileLock lock(fs);
  Status s = lock.Take(path, LockKind::kShared, kLockWait);
  if (!s.ok()) return s;
  std::unique_ptr<File> file;
  s = fs.Open(path, OpenMode::kRead, &file);
  // Removed since the caller made sure it exists (another node's door
  // ended with it empty, the nightly run removed the last bulletin): a
  // board without bulletins, which the next store creates anew.
  if (s.kind() == StatusKind::kNotFound) {
    if (header != nullptr) *header = BulletinFileHeader{};
    return lock.Release();
  }
  if (!s.ok()) return s;
  BulletinFileHeader h;
  std::uint64_t records = 0;
  s = ReadCheckedHeader(*file, path, &h, &records);
  if (!s.ok()) return s;
  s = file->Seek(OffsetOf(1));
  if (!s.ok()) return s;
  RecordBytes bytes{};
  BulletinRecord record;
  for (int number = 1; number <= h.BulletinCount; ++number) {
    s = file->ReadExact(bytes.data(), bytes.size(), path);
    if (!s.ok()) return s;
    DecodeBulletinRecord(bytes, &record);
    visit(number, record);
  }
  s = file->Close();
  if (!s.ok()) return s;
  if (header != nullptr) *header = h;
  return lock.Release();
}

}  // namespace

BulletinRecord NewBulletinRecord() {
  BulletinRecord r;
  r.TextGrid.Fill(' ');
  return r;
}

void EncodeBulletinHeader(const BulletinFileHeader& h, std::span<std::uint8_t, kBulletinRecordSize> out) {
  std::span<std::uint8_t> r(out);
  r[kOffHeaderReserved] = h.Reserved;
  codec::PutU16(r, kOffBulletinCount, h.BulletinCount);
  std::copy(h.Unused.begin(), h.Unused.end(), r.begin() + kOffHeaderUnused);
}

void DecodeBulletinHeader(std::span<const std::uint8_t, kBulletinRecordSize> in, BulletinFileHeader* h) {
  std::span<const std::uint8_t> r(in);
  h->Reserved = r[kOffHeaderReserved];
  h->BulletinCount = codec::GetU16(r, kOffBulletinCount);
  std::copy(r.begin() + kOffHeaderUnused, r.end(), h->Unused.begin());
}

void EncodeBulletinRecord(const BulletinRecord& b, std::span<std::uint8_t, kBulletinRecordSize> out) {
  using namespace codec;
  std::span<std::uint8_t> r(out);
  r[kOffRecordReserved] = b.Reserved;
  PutString(r, kOffUserName, kNameCap, b.UserName);
  PutString(r, kOffWhoFrom, kNameCap, b.WhoFrom);
  PutString(r, kOffWhoTo, kNameCap, b.WhoTo);
  PutString(r, kOffSubject, kSubjectCap, b.Subject);
  PutU16(r, kOffExpires, b.Expires);
  PutU16(r, kOffCreated, b.Created);
  std::memcpy(r.data() + kOffTextGrid, b.TextGrid.Cells.data(), kGridSize);  // a byte array, as stored
}

void DecodeBulletinRecord(std::span<const std::uint8_t, kBulletinRecordSize> in, BulletinRecord* b) {
  using namespace codec;
  std::span<const std::uint8_t> r(in);
  b->Reserved = r[kOffRecordReserved];
  // Into the record's own strings: a reader that reuses one record (the
  // generator does, for a thousand of them) allocates nothing after the first.
  AssignString(r, kOffUserName, kNameCap, &b->UserName);
  AssignString(r, kOffWhoFrom, kNameCap, &b->WhoFrom);
  AssignString(r, kOffWhoTo, kNameCap, &b->WhoTo);
  AssignString(r, kOffSubject, kSubjectCap, &b->Subject);
  b->Expires = GetU16(r, kOffExpires);
  b->Created = GetU16(r, kOffCreated);
  std::memcpy(b->TextGrid.Cells.data(), r.data() + kOffTextGrid, kGridSize);  // a byte array, as stored
}

bool SameOwner(std::string_view a, std::string_view b) { return SameName(a, b); }

bool SameBulletin(const BulletinRecord& stored, const BulletinRecord& read) {
  return stored.UserName == read.UserName && stored.Created == read.Created && stored.WhoFrom == read.WhoFrom &&
         stored.WhoTo == read.WhoTo && stored.Subject == read.Subject && stored.Expires == read.Expires;
}

Status DataFileAgrees(const std::string& path, std::uint64_t size, unsigned count) {
  if (size < kRecord) return ShortFile(path, "data file shorter than its header record");
  const std::uint64_t whole = size / kRecord - 1;
  const std::uint64_t torn = size % kRecord;
  if (whole == count && torn == 0) return Status::Ok();
  std::string what = "damaged: the header counts " + std::to_string(count) + " bulletins, the file holds " +
                     std::to_string(whole) + " whole records";
  if (torn != 0) what += " and " + std::to_string(torn) + " bytes of a torn one";
  return ShortFile(path, what + "; nothing was changed");
}

// ---------------------------------------------------------------------------

namespace {

// The file the data file's name leads to, where its lock and journal lie; a
// link that may not be followed names its own place (the data file's
// writers then refuse it themselves).
std::string DataFileTarget(FileSystem& fs, const std::string& data_path) {
  std::string target;
  if (!fs.FollowLinks(data_path, &target).ok() || target.empty()) target = fs.Resolve(data_path);
  return target;
}

}  // namespace

std::string DataFileLockName(FileSystem& fs, const std::string& data_path) {
  return DataFileTarget(fs, data_path) + ".lck";
}

std::string DataFileJournalName(FileSystem& fs, const std::string& data_path) {
  return DataFileTarget(fs, data_path) + ".jnl";
}

void SetRecoveryReporter(std::function<void(const std::string&)> report) { Reporter() = std::move(report); }

DataFileLock::~DataFileLock() { static_cast<void>(Release()); }

Status DataFileLock::OpenLockFile(const std::string& data_path) {
  const std::string name = DataFileLockName(fs_, data_path);
  Status s = OpenOwnLockFile(name, data_path);
  if (!s.ok()) return s;
  // A lock file another local user could open would let them hold the
  // board; one made by root for the nightly run must stay open to the
  // nodes. Both follow the data file: its owner and group, and no rights
  // for others. What this user may not change stays as it is.
  FileInfo lock;
  FileInfo data;
  if (!fs_.Stat(name, &lock).ok() || lock.kind != FileKind::kRegular) return Status::Ok();
  if (fs_.Stat(data_path, &data).ok() && data.kind == FileKind::kRegular &&
      (lock.owner != data.owner || lock.group != data.group) && lock.owner == static_cast<std::uint32_t>(::geteuid())) {
    if (!fs_.SetOwner(name, data.owner, data.group).ok()) static_cast<void>(fs_.SetOwner(name, kKeepId, data.group));
  }
  if ((lock.mode & 0007) != 0 && lock.owner == static_cast<std::uint32_t>(::geteuid())) {
    static_cast<void>(fs_.SetMode(name, lock.mode & 0770));
  }
  return Status::Ok();
}

// The lock file that writers wait on, opened. One that another user made
// (in a directory others may write) is theirs to hold for as long as they
// like, and a link there is none of ours: either is removed and ours made
// in its place; where it cannot be removed it is refused, named.
Status DataFileLock::OpenOwnLockFile(const std::string& name, const std::string& data_path) {
  constexpr int kTries = 3;
  for (int attempt = 1;; ++attempt) {
    Status s = fs_.Open(name, OpenMode::kLockFile, &file_);
    std::string why;
    FileInfo lock;
    FileInfo data;
    if (s.ok()) {
      if (!fs_.Stat(name, &lock).ok() || !fs_.Stat(data_path, &data).ok() || data.kind != FileKind::kRegular ||
          MadeByTheBoard(lock.owner, data)) {
        return Status::Ok();
      }
      file_.reset();
      why = "made by " + UserLabel(lock.owner) + ", who may not write the data file";
    } else {
      // Opened without following a link: a link there ends as "path not
      // found". Whatever else failed is the open's own failure.
      std::string target;
      if (s.code() != dos_error::kPathNotFound) return s;
      if (fs_.FollowLinks(name, &target).ok() && target == fs_.Resolve(name)) return s;
      why = "a symbolic link, not the lock file";
    }
    const Status gone = fs_.Unlink(name);
    if (!gone.ok() || attempt == kTries) {
      return Status::Error(dos_error::kAccessDenied, name, why + ": not used; the sysop must remove it");
    }
    Report(name + ": " + why + ": removed, and the board's own made in its place");
  }
}

Status DataFileLock::Take(const std::string& data_path, LockKind kind, std::chrono::milliseconds wait,
                          const std::function<void()>& while_busy, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  Status s = Release();
  if (!s.ok()) return s;
  path_ = data_path;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string name = DataFileLockName(fs_, data_path);
  // The lock file goes with the data file (RemoveLockFile): a lock taken on
  // one that was removed meanwhile is taken again on the one at the name.
  for (int round = 0;; ++round) {
    s = OpenLockFile(data_path);
    if (!s.ok()) break;
    const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
    s = LockWithin(*file_, name, round == 0 ? wait : std::chrono::duration_cast<std::chrono::milliseconds>(left),
                   round == 0 ? while_busy : std::function<void()>(), timed_out, kind);
    if (!s.ok()) break;
    bool same = false;
    s = file_->StillAt(name, &same);
    if (!s.ok() || same) break;
    file_.reset();
    if (round == kLockRounds) {
      s = Status::Error(dos_error::kAccessDenied, name, "the lock file keeps being replaced while locking it");
      break;
    }
  }
  if (s.ok() && (kind == LockKind::kExclusive || NeedsRecovery(fs_, data_path))) {
    if (kind == LockKind::kShared) {
      // Readers share the lock; an undo needs it alone, for a moment.
      const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
      s = LockWithin(*file_, DataFileLockName(fs_, data_path),
                     std::chrono::duration_cast<std::chrono::milliseconds>(left), {}, timed_out, LockKind::kExclusive);
    }
    if (s.ok()) s = RecoverDataFile(fs_, data_path);
    if (s.ok() && kind == LockKind::kShared) {
      const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
      s = LockWithin(*file_, DataFileLockName(fs_, data_path),
                     std::chrono::duration_cast<std::chrono::milliseconds>(left), {}, timed_out, LockKind::kShared);
    }
  }
  if (!s.ok()) file_.reset();
  return s;
}

Status DataFileLock::RemoveLockFile() {
  if (file_ == nullptr) return Status::Ok();
  const std::string name = DataFileLockName(fs_, path_);
  FileInfo info;
  if (fs_.Stat(name, &info).ok() && info.kind == FileKind::kMissing) return Status::Ok();
  return fs_.Unlink(name);
}

Status DataFileLock::Release() {
  if (file_ == nullptr) return Status::Ok();
  Status s = file_->Close();
  file_.reset();
  return s;
}

Status RecoverDataFile(FileSystem& fs, const std::string& path) {
  const std::string journal = DataFileJournalName(fs, path);
  FileInfo jinfo;
  Status s = fs.Stat(journal, &jinfo);
  if (!s.ok()) return s;
  FileInfo data;
  s = fs.Stat(path, &data);
  if (!s.ok()) return s;

  if (jinfo.kind == FileKind::kMissing) {
    if (data.kind != FileKind::kRegular || data.size != 0) return Status::Ok();
    s = CreateUnderLock(fs, path);
    if (!s.ok()) return s;
    Report(path + ": the data file was empty (its creation was cut short): it now holds its header and no bulletin");
    return Status::Ok();
  }

  // A journal that is not to be played back goes, and the line says why.
  const auto drop = [&](const std::string& why) {
    Status removed = RemoveJournal(fs, journal);
    if (removed.ok()) Report(path + ": " + why);
    return removed;
  };
  std::string bytes;
  bool trusted = false;  // made by one who may write the data file
  if (jinfo.kind == FileKind::kRegular) {
    // A link under the journal's name is no journal a save wrote (a save
    // makes its journal new, never through a link), and what it points to
    // is never read.
    std::string target;
    if (!fs.FollowLinks(journal, &target).ok() || target != fs.Resolve(journal)) {
      return drop(journal + " was a link, no journal of a save; it was removed");
    }
    std::unique_ptr<File> file;
    s = fs.Open(journal, OpenMode::kReadRegular, &file);
    if (s.ok()) s = file->ReadToEnd(&bytes, kLargestJournal);
    // The maker of the file that was read: the name still names it.
    FileInfo read;
    bool same = false;
    if (s.ok() && fs.Stat(journal, &read).ok() && file->StillAt(journal, &same).ok() && same) {
      trusted = data.kind == FileKind::kRegular && MadeByTheBoard(read.owner, data);
      jinfo = read;
    }
    if (s.ok()) s = file->Close();
    if (!s.ok()) return s;
  }
  Journal j;
  if (!DecodeJournal(bytes, &j)) {
    // Cut short while it was written: its save had not touched the file.
    return drop("a save was cut short before it changed the data file; its unfinished journal " + journal +
                " was removed");
  }
  if (!trusted && data.kind == FileKind::kRegular) {
    return drop("the journal " + journal + " was made by " + UserLabel(jinfo.owner) +
                ", who may not write the data file; it was removed, not played back");
  }
  if (data.kind != FileKind::kRegular || data.device != j.device || data.inode != j.inode) {
    return drop("the journal " + journal + " belonged to a data file that is no longer there; it was removed");
  }

  std::unique_ptr<File> file;
  s = fs.Open(path, OpenMode::kReadWrite, &file);
  for (const JournalSegment& seg : j.segments) {
    if (s.ok()) s = file->Seek(seg.offset);
    if (s.ok()) s = file->Write(seg.bytes.data(), seg.bytes.size());
  }
  if (s.ok()) s = file->Truncate(j.length);
  if (s.ok()) s = file->Sync();
  if (s.ok()) s = file->Close();
  if (s.ok()) s = RemoveJournal(fs, journal);
  if (!s.ok()) return s;
  Report(path + ": a save was cut short; it was rolled back, and the data file is as it was before it");
  return Status::Ok();
}

Status CreateBulletinFile(FileSystem& fs, const std::string& path, bool* created) {
  if (created != nullptr) *created = false;
  if (fs.Exists(path)) return Status::Ok();
  DataFileLock lock(fs);
  Status s = lock.Take(path, LockKind::kExclusive, kLockWait);
  if (!s.ok()) return s;
  // Another node made it while we waited: theirs stands.
  if (fs.Exists(path)) return lock.Release();
  s = CreateUnderLock(fs, path);
  if (!s.ok()) return s;
  if (created != nullptr) *created = true;
  return lock.Release();
}

Status CountCallerBulletins(FileSystem& fs, const std::string& path, std::string_view caller,
                            BulletinFileHeader* header, int* own_count) {
  int count = 0;
  Status s = ScanRecords(fs, path, header, [&](int, const BulletinRecord& r) {
    if (IsOwnedBy(r, caller)) ++count;
  });
  if (s.ok()) *own_count = count;
  return s;
}

void ReserveNewBulletin(BulletinFileHeader* header) {
  if (header->BulletinCount < kMaxCount) ++header->BulletinCount;
}

void ReleaseNewBulletin(BulletinFileHeader* header) {
  if (header->BulletinCount > 0) --header->BulletinCount;
}

Status ListCallerBulletins(FileSystem& fs, const std::string& path, std::string_view caller,
                           std::vector<OwnBulletin>* own, BulletinFileHeader* header) {
  std::vector<OwnBulletin> found;
  Status s = ScanRecords(fs, path, header, [&](int number, const BulletinRecord& r) {
    if (IsOwnedBy(r, caller)) found.push_back(OwnBulletin{number, r});
  });
  if (s.ok()) *own = std::move(found);
  return s;
}

Status ReadBulletinRecord(FileSystem& fs, const std::string& path, int record_number, BulletinRecord* record) {
  if (record_number < 1) return ShortFile(path, "no bulletin record " + std::to_string(record_number));
  DataFileLock lock(fs);
  Status s = lock.Take(path, LockKind::kShared, kLockWait);
  if (!s.ok()) return s;
  std::unique_ptr<File> file;
  s = fs.Open(path, OpenMode::kRead, &file);
  if (!s.ok()) return s;
  s = ReadRecordAt(*file, path, static_cast<std::uint64_t>(record_number), record);
  if (!s.ok()) return s;
  s = file->Close();
  if (!s.ok()) return s;
  return lock.Release();
}

Status StoreBulletin(FileSystem& fs, const std::string& path, const BulletinRecord& record,
                     const StoreOptions& options, StoreResult* result) {
  StoreResult out;
  auto done = [&](Status st) {
    if (result != nullptr) *result = out;
    return st;
  };
  DataFileLock lock(fs);
  Status s = lock.Take(path, LockKind::kExclusive, options.lock_wait, options.while_busy, &out.LockTimedOut);
  if (!s.ok()) return done(s);
  // Gone meanwhile (the nightly run removed the last bulletin): made anew.
  if (!fs.Exists(path)) {
    s = CreateUnderLock(fs, path);
    if (!s.ok()) return done(s);
  }
  std::unique_ptr<File> file;
  s = fs.Open(path, OpenMode::kReadWrite, &file);
  if (!s.ok()) return done(s);

  std::uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return done(s);
  BulletinFileHeader header;
  std::uint64_t records = 0;
  s = ReadCheckedHeader(*file, path, &header, &records);
  if (!s.ok()) return done(s);
  const std::uint64_t last = header.BulletinCount;

  // An edit: where the listed bulletin lies now, nearest its old place and
  // before it first, as a compaction only moves records forward. With
  // every node in the door, only the bulletin exactly as it was read will
  // do; one that matches by its header alone was changed by another save.
  std::uint64_t position = 0;
  bool changed = false;
  const BulletinRecord* original = options.original;
  if (original != nullptr && last > 0) {
    const std::uint64_t from = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::max(options.original_record, 1)), 1, last);
    BulletinRecord there;
    for (std::uint64_t k = 0; k < last && position == 0; ++k) {
      const std::uint64_t j = k < from ? from - k : k + 1;  // from, from - 1, ..., 1, then from + 1, ...
      s = ReadRecordAt(*file, path, j, &there);
      if (!s.ok()) return done(s);
      // Whatever matched, a record of another caller is never written over.
      if (!SameOwner(there.UserName, record.UserName)) continue;
      if (options.every_node) {
        // Another node's edit of it keeps its header but for the day.
        BulletinRecord same_day = there;
        same_day.Created = original->Created;
        if (there == *original) {
          position = j;
        } else if (SameBulletin(same_day, *original)) {
          changed = true;
        }
        continue;
      }
      if (SameBulletin(there, *original)) position = j;
    }
    if (position != 0) changed = false;
  }
  const bool append = position == 0;
  out.Outcome = original == nullptr ? StoreOutcome::kNew
                : !append           ? StoreOutcome::kEdited
                : changed           ? StoreOutcome::kEditChangedStoredNew
                                    : StoreOutcome::kEditGoneStoredNew;
  if (append && (original != nullptr || options.every_node)) {
    // Stored as new only where a new bulletin would be taken.
    int own = 0;
    BulletinRecord there;
    for (std::uint64_t j = 1; j <= last && options.own_limit >= 0; ++j) {
      s = ReadRecordAt(*file, path, j, &there);
      if (!s.ok()) return done(s);
      if (SameOwner(there.UserName, record.UserName)) ++own;
    }
    // As the door's first check counts: the new bulletin with the stored.
    const bool full = options.total_limit > 0 && last + 1 >= static_cast<std::uint64_t>(options.total_limit);
    const bool own_full = options.own_limit >= 0 && own >= options.own_limit;
    if (full || own_full) {
      out.Outcome = original == nullptr ? (own_full ? StoreOutcome::kOverOwnLimit : StoreOutcome::kOverTotalLimit)
                    : changed           ? StoreOutcome::kEditChangedNotStored
                                        : StoreOutcome::kEditGoneNotStored;
      out.BulletinCount = static_cast<int>(last);
      s = file->Close();
      if (s.ok()) s = lock.Release();
      return done(s);
    }
  }
  std::uint64_t count = last;
  if (append) {
    if (last >= kMaxCount) return done(Status::Error(dos_error::kDiskWriteError, path, "the data file is full"));
    position = last + 1;
    count = last + 1;
  }

  // The journal: the file's old length and identity, its old header, and
  // for an edit the old bytes of the record about to be overwritten. An
  // append writes behind the old end, which the old length undoes.
  Journal journal;
  {
    FileInfo info;
    s = fs.Stat(path, &info);
    if (!s.ok()) return done(s);
    journal.device = info.device;
    journal.inode = info.inode;
    journal.length = size;
    RecordBytes old{};
    s = file->ReadExactAt(0, old.data(), old.size(), path);
    if (!s.ok()) return done(s);
    if (append) journal.segments.push_back({0, std::string(old.begin(), old.end())});
    if (!append) {
      s = file->ReadExactAt(OffsetOf(position), old.data(), old.size(), path);
      if (!s.ok()) return done(s);
      journal.segments.push_back({OffsetOf(position), std::string(old.begin(), old.end())});
    }
  }
  const std::string journal_name = DataFileJournalName(fs, path);
  s = WriteJournal(fs, journal_name, journal);
  if (!s.ok()) {
    // The data file is untouched; a journal cut short says so to the next.
    static_cast<void>(fs.Unlink(journal_name));
    return done(s);
  }

  RecordBytes bytes{};
  EncodeBulletinRecord(record, bytes);
  s = file->Seek(OffsetOf(position));
  if (s.ok()) s = file->Write(bytes.data(), bytes.size());
  if (s.ok() && append) {
    header.BulletinCount = static_cast<std::uint16_t>(count);
    EncodeBulletinHeader(header, bytes);
    s = file->Seek(0);
    if (s.ok()) s = file->Write(bytes.data(), bytes.size());
  }
  // On disk before the journal that could undo it goes.
  if (s.ok()) s = file->Sync();
  // The commit.
  if (s.ok()) s = fs.Unlink(journal_name);
  if (!s.ok()) {
    // Not committed: put back what reached the file. When that fails too,
    // the journal stays for the next program that takes the lock.
    static_cast<void>(file->Close());
    static_cast<void>(RecoverDataFile(fs, path));
    return done(s);
  }

  // Stored. Whatever follows is no failure of the store.
  out.RecordNumber = static_cast<int>(position);
  out.BulletinCount = static_cast<int>(count);
  out.Appended = append;
  out.AfterCommit = fs.SyncDirectoryOf(journal_name);
  Status closed = file->Close();
  if (out.AfterCommit.ok()) out.AfterCommit = closed;
  if (options.then_under_lock) options.then_under_lock();
  closed = lock.Release();
  if (out.AfterCommit.ok()) out.AfterCommit = closed;
  return done(Status::Ok());
}

Status CheckBulletinFileWritable(FileSystem& fs, const std::string& path, std::chrono::milliseconds wait,
                                 bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  // A data file holding no bulletin goes with whichever door or nightly run
  // ends on it, also between this look's Exists and its open: it is made
  // again (ours then, and writable), a few rounds at most.
  constexpr int kRounds = 10;
  std::unique_ptr<File> file;
  DataFileLock lock(fs);
  for (int round = 1;; ++round) {
    if (!fs.Exists(path)) return CreateBulletinFile(fs, path, nullptr);
    Status s = lock.Take(path, LockKind::kShared, wait, {}, timed_out);
    if (!s.ok()) return s;
    // Opened for writing, as the store will: the rights, a read-only mount
    // and a file made by another user all show here, before anyone types.
    s = fs.Open(path, OpenMode::kReadWrite, &file);
    if (s.ok()) break;
    if (s.kind() != StatusKind::kNotFound || round == kRounds) return s;
    s = lock.Release();
    if (!s.ok()) return s;
  }
  BulletinFileHeader header;
  std::uint64_t records = 0;
  Status s = ReadCheckedHeader(*file, path, &header, &records);
  if (!s.ok()) return s;
  s = file->Close();
  if (!s.ok()) return s;
  return lock.Release();
}

// ---------------------------------------------------------------------------

Status OpenedBulletinFile::CheckRecordNumber(int record_number) const {
  if (file_ == nullptr) return Status::Error(dos_error::kFileNotOpen, path_, "file not open");
  if (record_number < 1 || record_number > header_.BulletinCount) {
    return ShortFile(path_, "no bulletin record " + std::to_string(record_number));
  }
  return Status::Ok();
}

Status OpenedBulletinFile::Close() {
  Status s;
  if (file_ != nullptr) s = file_->Close();
  file_.reset();
  Status released = lock_.Release();
  return s.ok() ? released : s;
}

// ---------------------------------------------------------------------------

Status BulletinReader::Open(const std::string& path) {
  path_ = path;
  Status s = fs_.Open(path, OpenMode::kRead, &file_);
  if (!s.ok()) return s;
  std::uint64_t records = 0;
  return ReadCheckedHeader(*file_, path, &header_, &records);
}

Status BulletinReader::Peek(int record_number, const std::uint8_t** bytes) {
  if (Status s = CheckRecordNumber(record_number); !s.ok()) return s;
  if (record_number < first_ || record_number >= first_ + run_count_) {
    // Walking down (the generator) the run ends at this record; otherwise it
    // starts here.
    const bool downwards = last_read_ == record_number + 1;
    const int first = downwards ? std::max(1, record_number - kReadAhead + 1) : record_number;
    const int last = downwards ? record_number : std::min<int>(header_.BulletinCount, record_number + kReadAhead - 1);
    const int n = last - first + 1;
    run_.resize(static_cast<std::size_t>(n) * kRecord);
    run_count_ = 0;
    Status s = file_->ReadExactAt(OffsetOf(static_cast<std::uint64_t>(first)), run_.data(), run_.size(), path_);
    if (!s.ok()) return s;
    first_ = first;
    run_count_ = n;
  }
  last_read_ = record_number;
  *bytes = run_.data() + static_cast<std::size_t>(record_number - first_) * kRecord;
  return Status::Ok();
}

Status BulletinReader::Read(int record_number, BulletinRecord* record) {
  const std::uint8_t* bytes = nullptr;
  Status s = Peek(record_number, &bytes);
  if (!s.ok()) return s;
  DecodeBulletinRecord(std::span<const std::uint8_t, kBulletinRecordSize>(bytes, kBulletinRecordSize), record);
  return Status::Ok();
}

// ---------------------------------------------------------------------------

LockedBulletinFile::~LockedBulletinFile() = default;

Status LockedBulletinFile::Open(const std::string& path) {
  path_ = path;
  file_.reset();
  Status s = lock_.Take(path, LockKind::kExclusive, lock_wait_);
  if (!s.ok()) return s;
  s = fs_.Open(path, OpenMode::kReadWrite, &file_);
  if (!s.ok()) {
    static_cast<void>(lock_.Release());
    return s;
  }
  return ReadCheckedHeader(*file_, path, &header_, &records_in_file_);
}

Status LockedBulletinFile::ReadRecord(int record_number, BulletinRecord* record) {
  if (Status s = CheckRecordNumber(record_number); !s.ok()) return s;
  return ReadRecordAt(*file_, path_, static_cast<std::uint64_t>(record_number), record);
}

Status LockedBulletinFile::Compact(const std::vector<bool>& remove) {
  if (file_ == nullptr) return Status::Error(dos_error::kFileNotOpen, path_, "file not open");
  const unsigned count = header_.BulletinCount;
  auto goes = [&](unsigned i) { return i < remove.size() && remove[i]; };
  unsigned kept = 0;
  for (unsigned i = 1; i <= count; ++i) kept += goes(i) ? 0 : 1;

  FileReplacement replacement(fs_);
  // Everything up to the rename happens in the new file only; on any failure
  // it is dropped and the data file stays as it was.
  auto build = [&]() -> Status {
    Status s = replacement.Begin(path_);
    if (!s.ok()) return s;
    File* fresh = &replacement.file();

    // Records are copied in batches: one read and one write per batch, not
    // per record.
    constexpr std::size_t kBatch = 32;
    std::vector<std::uint8_t> out;
    out.reserve(kBatch * kRecord);
    BulletinFileHeader h = header_;
    h.BulletinCount = static_cast<std::uint16_t>(kept);
    RecordBytes bytes{};
    EncodeBulletinHeader(h, bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());

    std::vector<std::uint8_t> in(kBatch * kRecord);
    s = file_->Seek(OffsetOf(1));
    if (!s.ok()) return s;
    for (unsigned first = 1; first <= count; first += kBatch) {
      const unsigned n = std::min<unsigned>(kBatch, count - first + 1);
      s = file_->ReadExact(in.data(), n * kRecord, path_);
      if (!s.ok()) return s;
      for (unsigned j = 0; j < n; ++j) {
        if (goes(first + j)) continue;
        const auto* rec = in.data() + j * kRecord;
        out.insert(out.end(), rec, rec + kRecord);
      }
      if (out.size() >= kBatch * kRecord) {
        s = fresh->Write(out.data(), out.size());
        if (!s.ok()) return s;
        out.clear();
      }
    }
    if (!out.empty()) {
      s = fresh->Write(out.data(), out.size());
      if (!s.ok()) return s;
    }
    return Status::Ok();
  };

  std::unique_ptr<File> fresh;
  Status s = build();
  if (s.ok()) s = replacement.Commit(&fresh);
  if (!replacement.renamed()) return s;

  // The new file is the data file now, whatever follows.
  Status old_closed = file_->Close();
  file_ = std::move(fresh);
  header_.BulletinCount = static_cast<std::uint16_t>(kept);
  records_in_file_ = kept;
  if (!s.ok()) return s;
  return old_closed;
}

Status LockedBulletinFile::Delete() {
  if (file_ == nullptr) return Status::Error(dos_error::kFileNotOpen, path_, "file not open");
  Status s = fs_.Unlink(path_);
  if (!s.ok()) return s;
  return lock_.RemoveLockFile();
}

Status DeleteBulletinFileIfEmpty(FileSystem& fs, const std::string& path) {
  if (!fs.Exists(path)) return Status::Ok();
  DataFileLock lock(fs);
  bool busy = false;
  Status s = lock.Take(path, LockKind::kExclusive, std::chrono::milliseconds::zero(), {}, &busy);
  // Held by a writer: a bulletin is going in, so the file is not empty for
  // long, and the door's end waits for nobody.
  if (!s.ok()) return busy ? Status::Ok() : s;
  FileInfo info;
  s = fs.Stat(path, &info);
  if (!s.ok()) return s;
  // A data file is whole records: below the limit only the bare header
  // qualifies. A configuration that names another file as its data file
  // (its own CONFIG.TKW, say) must not cost the sysop that file at the end
  // of every run.
  if (info.kind == FileKind::kRegular && info.size == kRecord) {
    s = fs.Unlink(path);
    if (s.ok()) s = lock.RemoveLockFile();
    if (!s.ok()) return s;
  }
  return lock.Release();
}

}  // namespace tkw
