#include "common/bulletins.h"

#include <algorithm>
#include <cstring>

#include "common/record_codec.h"
#include "common/text.h"
#include "common/replace_file.h"

namespace tkw {

using namespace layout;

namespace {

constexpr std::uint64_t kRecord = kBulletinRecordSize;
constexpr std::uint16_t kMaxCount = 0xFFFF;
// How often a writer reopens the file when it finds, once locked, that a
// compaction has put another file at the path. A few rounds always suffice in
// practice: each round means another whole compaction finished meanwhile.
constexpr int kLockRounds = 100;

std::uint64_t OffsetOf(std::uint64_t record_number) { return record_number * kRecord; }

Status ShortFile(const std::string& path, const std::string& what) {
  return Status::Error(dos_error::kDiskReadError, path, what);
}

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

// Opens the file and takes its writer lock within the wait, reopening until
// the locked descriptor is the file that the path names.
Status OpenLocked(FileSystem& fs, const std::string& path, OpenMode mode, std::chrono::milliseconds wait,
                  std::unique_ptr<File>* out, const std::function<void()>& while_busy = {},
                  bool* timed_out = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int round = 0; round < kLockRounds; ++round) {
    std::unique_ptr<File> file;
    Status s = fs.Open(path, mode, &file);
    if (!s.ok()) return s;
    // Each round waits only for what is left of the one bound.
    const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
    s = LockWithin(*file, path, std::chrono::duration_cast<std::chrono::milliseconds>(left),
                   round == 0 ? while_busy : std::function<void()>(), timed_out);
    if (!s.ok()) return s;
    bool same = false;
    s = file->StillAt(path, &same);
    if (!s.ok()) return s;
    if (same) {
      *out = std::move(file);
      return Status::Ok();
    }
    s = file->Close();
    if (!s.ok()) return s;
  }
  return Status::Error(dos_error::kAccessDenied, path, "the file keeps being replaced while locking it");
}

// Reads records 1 to BulletinCount, one by one, of a file that is not
// damaged.
template <typename Visit>
Status ScanRecords(FileSystem& fs, const std::string& path, BulletinFileHeader* header, Visit visit) {
  std::unique_ptr<File> file;
  Status s = fs.Open(path, OpenMode::kRead, &file);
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
  return Status::Ok();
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

Status CreateBulletinFile(const std::string& path, bool* created, FileSystem& fs) {
  if (created != nullptr) *created = false;
  if (fs.Exists(path)) return Status::Ok();
  std::unique_ptr<File> file;
  Status s = fs.Open(path, OpenMode::kCreateExclusive, &file);
  if (!s.ok()) {
    // Another node made it between our look and our create: theirs stands.
    if (s.kind() == StatusKind::kAccessDenied && fs.Exists(path)) return Status::Ok();
    return s;
  }
  // The new file is empty until its header is written; a store that found it
  // in that moment has written the header itself, under the lock.
  s = LockWithin(*file, path, kLockWait);
  if (!s.ok()) return s;
  std::uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return s;
  if (size == 0) {
    RecordBytes bytes{};
    EncodeBulletinHeader(BulletinFileHeader{}, bytes);
    s = file->Write(bytes.data(), bytes.size());
    if (!s.ok()) {
      // A header cut short (a full disk, a file-size limit) would make
      // every later run fail on it: the file goes, and the next run makes
      // it anew. A store waiting for our lock finds the path changed.
      static_cast<void>(fs.Unlink(path));
      return s;
    }
  }
  s = file->Close();
  if (!s.ok()) return s;
  if (created != nullptr) *created = true;
  return Status::Ok();
}

Status CountCallerBulletins(const std::string& path, std::string_view caller, BulletinFileHeader* header,
                            int* own_count, FileSystem& fs) {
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

Status ListCallerBulletins(const std::string& path, std::string_view caller, std::vector<OwnBulletin>* own,
                           FileSystem& fs, BulletinFileHeader* header) {
  std::vector<OwnBulletin> found;
  Status s = ScanRecords(fs, path, header, [&](int number, const BulletinRecord& r) {
    if (IsOwnedBy(r, caller)) found.push_back(OwnBulletin{number, r});
  });
  if (s.ok()) *own = std::move(found);
  return s;
}

Status ReadBulletinRecord(const std::string& path, int record_number, BulletinRecord* record, FileSystem& fs) {
  if (record_number < 1) return ShortFile(path, "no bulletin record " + std::to_string(record_number));
  std::unique_ptr<File> file;
  Status s = fs.Open(path, OpenMode::kRead, &file);
  if (!s.ok()) return s;
  s = ReadRecordAt(*file, path, static_cast<std::uint64_t>(record_number), record);
  if (!s.ok()) return s;
  return file->Close();
}

Status StoreBulletin(const std::string& path, const BulletinRecord& record, const StoreOptions& options,
                     StoreResult* result, FileSystem& fs) {
  StoreResult out;
  std::unique_ptr<File> file;
  Status s = OpenLocked(fs, path, OpenMode::kReadWriteCreate, options.lock_wait, &file, options.while_busy,
                        &out.LockTimedOut);
  if (!s.ok()) {
    if (result != nullptr) *result = out;
    return s;
  }

  std::uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return s;
  BulletinFileHeader header;  // a file that vanished and was made anew starts with a zero header
  if (size > 0) {
    std::uint64_t records = 0;
    s = ReadCheckedHeader(*file, path, &header, &records);
    if (!s.ok()) return s;
  }
  const std::uint64_t last = header.BulletinCount;

  // An edit: where the listed bulletin lies now, nearest its old place and
  // before it first, as a compaction only moves records forward.
  std::uint64_t position = 0;
  const BulletinRecord* original = options.original;
  if (original != nullptr && last > 0) {
    const std::uint64_t from = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::max(options.original_record, 1)), 1, last);
    BulletinRecord there;
    for (std::uint64_t k = 0; k < last && position == 0; ++k) {
      const std::uint64_t j = k < from ? from - k : k + 1;  // from, from - 1, ..., 1, then from + 1, ...
      s = ReadRecordAt(*file, path, j, &there);
      if (!s.ok()) return s;
      // Whatever matched, a record of another caller is never written over.
      if (SameBulletin(there, *original) && SameOwner(there.UserName, record.UserName)) position = j;
    }
  }
  const bool append = position == 0;
  out.Outcome = original == nullptr ? StoreOutcome::kNew : append ? StoreOutcome::kEditGoneStoredNew : StoreOutcome::kEdited;
  if (append && original != nullptr) {
    // Gone meanwhile: stored as new only where a new bulletin would be taken.
    int own = 0;
    BulletinRecord there;
    for (std::uint64_t j = 1; j <= last && options.own_limit >= 0; ++j) {
      s = ReadRecordAt(*file, path, j, &there);
      if (!s.ok()) return s;
      if (SameOwner(there.UserName, record.UserName)) ++own;
    }
    const bool full = options.total_limit > 0 && last + 1 >= static_cast<std::uint64_t>(options.total_limit);
    if (full || (options.own_limit >= 0 && own >= options.own_limit)) {
      out.Outcome = StoreOutcome::kEditGoneNotStored;
      out.BulletinCount = static_cast<int>(last);
      if (result != nullptr) *result = out;
      return file->Close();
    }
  }
  std::uint64_t count = last;
  if (append) {
    if (last >= kMaxCount) return Status::Error(dos_error::kDiskWriteError, path, "the data file is full");
    position = last + 1;
    count = last + 1;
  }

  RecordBytes bytes{};
  EncodeBulletinRecord(record, bytes);
  s = file->Seek(OffsetOf(position));
  if (!s.ok()) return s;
  // A record behind the last one that its header does not count would make
  // the file damaged: on any failure before the header is written, the file
  // goes back to the whole records it had.
  auto undo = [&](Status failed) {
    if (append && OffsetOf(position) >= size) static_cast<void>(file->Truncate(size));
    return failed;
  };
  s = file->Write(bytes.data(), bytes.size());
  if (!s.ok()) return undo(s);
  // On disk before the header that counts it.
  s = file->Sync();
  if (!s.ok()) return undo(s);

  header.BulletinCount = static_cast<std::uint16_t>(count);
  EncodeBulletinHeader(header, bytes);
  s = file->Seek(0);
  if (!s.ok()) return undo(s);
  s = file->Write(bytes.data(), bytes.size());
  if (!s.ok()) return undo(s);
  if (options.then_under_lock) options.then_under_lock();
  s = file->Close();
  if (!s.ok()) return s;
  out.RecordNumber = static_cast<int>(position);
  out.BulletinCount = static_cast<int>(count);
  out.Appended = append;
  if (result != nullptr) *result = out;
  return Status::Ok();
}

Status CheckBulletinFileWritable(const std::string& path, FileSystem& fs) {
  if (!fs.Exists(path)) return CreateBulletinFile(path, nullptr, fs);
  // Opened for writing, as the store will: the rights, a read-only mount
  // and a file made by another user all show here, before anyone types.
  std::unique_ptr<File> file;
  Status s = fs.Open(path, OpenMode::kReadWrite, &file);
  if (!s.ok()) return s;
  std::uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return s;
  // An empty file is one being created by another node this moment.
  if (size > 0) {
    BulletinFileHeader header;
    std::uint64_t records = 0;
    s = ReadCheckedHeader(*file, path, &header, &records);
    if (!s.ok()) return s;
  }
  return file->Close();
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
  if (file_ == nullptr) return Status::Ok();
  Status s = file_->Close();
  file_.reset();
  return s;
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
  Status s = OpenLocked(fs_, path, OpenMode::kReadWrite, lock_wait_, &file_);
  if (!s.ok()) return s;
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
    // Locked before it takes the data file's place, so a writer that opens
    // it at once waits for this run to end.
    s = LockWithin(*fresh, path_, lock_wait_);
    if (!s.ok()) return s;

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
  return fs_.Unlink(path_);
}

Status DeleteBulletinFileIfEmpty(const std::string& path, FileSystem& fs) {
  if (!fs.Exists(path)) return Status::Ok();
  std::unique_ptr<File> file;
  bool busy = false;
  Status s = OpenLocked(fs, path, OpenMode::kRead, std::chrono::milliseconds::zero(), &file, {}, &busy);
  if (!s.ok()) {
    // Held by a writer: a bulletin is going in, so the file is not empty
    // for long, and the door's end waits for nobody.
    if (busy) return Status::Ok();
    // Gone between the look and the lock: nothing is left to erase.
    return fs.Exists(path) ? s : Status::Ok();
  }
  std::uint64_t size = 0;
  s = file->Size(&size);
  if (!s.ok()) return s;
  // A data file is whole records: below the limit only the bare header (or
  // nothing at all) qualifies. A configuration that names another file as
  // its data file (its own CONFIG.TKW, say) must not cost the sysop that
  // file at the end of every run.
  if (size < kEmptyDataFileLimit && size % layout::kBulletinRecordSize == 0) {
    s = fs.Unlink(path);
    if (!s.ok()) return s;
  }
  return file->Close();
}

}  // namespace tkw
