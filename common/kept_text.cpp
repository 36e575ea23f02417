/*
 * Keeps the text of a bulletin that was not saved in a small private file, and finds such files
 * again later. One table of labelled fields drives both the formatting and the parsing, and one
 * directory list serves both writing and searching, so a change to either affects both sides
 * together. A text belongs to a board when its Board field equals the caller's string exactly.
 */
#include "common/kept_text.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "common/dates.h"
#include "common/text.h"

namespace tkw {
namespace {

constexpr std::string_view kTitle = "Tackwright: ";
constexpr std::string_view kNotStoredLine = "a bulletin that could not be stored";
constexpr std::string_view kCallEndedLine = "a bulletin left unsaved when the call ended";

// The header's fields in the order written, each label padded to one width.
struct Field {
  std::string_view label;
  std::string KeptText::*member;
  bool optional;  // written only when it holds something
};
// The labels are both written and matched, spaces included, so changing one leaves that field
// empty when a file already on disk is read. The order matters only for writing; the parser takes
// the fields in any order.
constexpr Field kFields[] = {
    {"Caller:  ", &KeptText::Caller, false},  {"From:    ", &KeptText::From, false},
    {"To:      ", &KeptText::To, false},      {"Subject: ", &KeptText::Subject, false},
    {"Expires: ", &KeptText::Expires, false}, {"Kept:    ", &KeptText::Kept, false},
    {"Board:   ", &KeptText::Board, false},   {"Editing: ", &KeptText::Editing, true},
};

// Letters nobody can guess: the kernel's random bytes; should those fail,
// the clock and the process id still give a name that is the door's own
// (the exclusive create keeps anyone from taking it first).
std::string RandomLetters(std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string bytes(n, '\0');
  std::size_t got = 0;
  // The kernel may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from what it has. Any other failure leaves the rest to the fallback below.
  while (got < n) {
    const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got < n) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The process id is shifted up so that two processes reading the same clock value still start
    // from different numbers.
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
    for (std::size_t i = got; i < n; ++i) {
      mix = mix * 6364136223846793005UL + 1442695040888963407UL;
      // The upper bits are taken because the low bits of such a generator repeat after a short
      // period.
      bytes[i] = static_cast<char>(mix >> 33);
    }
  }
  std::string out;
  // The cast keeps a byte above 127 from becoming a negative index. Byte 200, for example, gives
  // 200 % 36 = 20, the letter U.
  for (char b : bytes) out += kAlphabet[static_cast<unsigned char>(b) % 36];
  return out;
}

// An empty directory stays empty: a slash added to it would turn a relative name into one under
// the root.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string KeptTextBytes(const KeptText& text) {
  std::string out;
  auto line = [&out](std::string_view t) {
    out += t;
    out += "\r\n";
  };
  line(std::string(kTitle) + std::string(text.Reason == KeptReason::kNotStored ? kNotStoredLine : kCallEndedLine));
  for (const Field& f : kFields) {
    const std::string& value = text.*f.member;
    // A required field without a value still writes its label, so its line is not empty and does
    // not end the header early.
    if (!f.optional || !value.empty()) line(std::string(f.label) + value);
  }
  // This empty line is what tells the parser that the header is over and the rows begin.
  line("");
  for (const std::string& r : text.Rows) line(r);
  return out;
}

// The target is reset first and filled along the way, so its contents count only when the result
// is true. Lines with unknown labels are passed over.
bool ParseKeptText(std::string_view bytes, KeptText* text) {
  *text = KeptText{};
  const std::vector<TextLine> lines = SplitTextLines(bytes);
  if (lines.empty() || !lines[0].text.starts_with(kTitle)) return false;
  const std::string_view why = lines[0].text.substr(kTitle.size());
  if (why == kNotStoredLine) {
    text->Reason = KeptReason::kNotStored;
  } else if (why == kCallEndedLine) {
    text->Reason = KeptReason::kCallEnded;
  } else {
    return false;
  }
  std::size_t i = 1;
  for (; i < lines.size() && !lines[i].text.empty(); ++i) {
    for (const Field& f : kFields) {
      if (lines[i].text.starts_with(f.label)) text->*f.member = std::string(lines[i].text.substr(f.label.size()));
    }
  }
  // Reaching the end here means that no empty line closed the header, as in a file cut short. A
  // text without a caller is refused as well.
  if (text->Caller.empty() || i >= lines.size()) return false;
  for (++i; i < lines.size(); ++i) text->Rows.emplace_back(lines[i].text);
  // The rows end with the file's last line end: a split gives no row after it.
  while (!text->Rows.empty() && text->Rows.back().empty()) text->Rows.pop_back();
  return true;
}

// Resolving links and relative parts gives one board the same identity whichever path names it,
// which the exact comparison in FindKeptTexts relies on. When realpath fails, for instance because
// the file does not exist, the resolved name is used as it is.
std::string BoardIdentity(FileSystem& fs, const std::string& config_path) {
  const std::string native = fs.Resolve(config_path);
  char buf[PATH_MAX];
  if (!native.empty() && ::realpath(native.c_str(), buf) != nullptr) return buf;
  return native;
}

// The data file's own directory comes first, then TMPDIR, then /tmp; this is also the order in
// which a writer tries them.
std::vector<std::string> KeptTextDirectories(FileSystem& fs, const std::string& data_file) {
  std::vector<std::string> dirs{WithSlash(NativeDirectoryOf(fs.Resolve(data_file)))};
  if (dirs[0] == "./") dirs[0].clear();
  const char* tmpdir = ::getenv("TMPDIR");
  for (const std::string& d : {std::string(tmpdir != nullptr ? tmpdir : ""), std::string("/tmp")}) {
    const std::string dir = WithSlash(d);
    // A relative TMPDIR is ignored, since its meaning would change with the working directory.
    // Duplicates are dropped after the slash is added, so TMPDIR=/tmp yields "/tmp/" once and a
    // search does not report its files twice.
    if (!dir.empty() && dir[0] == '/' && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

// The path is set only on success. When every directory fails, the caller gets the first error
// met, not the last.
Status WriteKeptText(FileSystem& fs, const std::string& data_file, const KeptText& text, std::string* path) {
  const std::string bytes = KeptTextBytes(text);
  Status first;
  for (const std::string& dir : KeptTextDirectories(fs, data_file)) {
    // A name taken (by chance, or by someone who got there first) is tried
    // again under other letters; a directory that refuses them all gives
    // way to the next.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string name =
          dir + std::string(kKeptTextPrefix) + RandomLetters(10) + std::string(kKeptTextSuffix);
      std::unique_ptr<File> file;
      Status st = fs.Open(name, OpenMode::kCreatePrivate, &file);
      if (st.ok()) st = file->Write(bytes.data(), bytes.size());
      // Success is reported only after the sync and the close have both succeeded, as either can
      // reveal a write that did not reach the disk.
      if (st.ok()) st = file->Sync();
      if (st.ok()) st = file->Close();
      if (st.ok()) {
        *path = fs.Resolve(name);
        return st;
      }
      if (first.ok()) first = st;
      // An open file means the name was free and the failure came later, so other letters would
      // not help and the next directory is tried.
      if (file != nullptr) {
        // Made but not written whole (a full disk): no half text is left.
        file.reset();
        (void)fs.Unlink(name);
        break;
      }
    }
  }
  return first;
}

// Directories and files that cannot be listed, opened, read or parsed are skipped without an
// error, so an empty result does not prove that nothing was kept.
std::vector<KeptText> FindKeptTexts(FileSystem& fs, const std::string& data_file, const std::string& board) {
  std::vector<KeptText> found;
  for (const std::string& dir : KeptTextDirectories(fs, data_file)) {
    std::vector<std::string> names;
    if (!fs.ListDirectory(dir, &names).ok()) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!name.starts_with(kKeptTextPrefix) || !name.ends_with(kKeptTextSuffix)) continue;
      const std::string path = dir + name;
      std::unique_ptr<File> file;
      if (!fs.Open(path, OpenMode::kReadPrivate, &file).ok()) continue;
      std::string bytes;
      if (!file->ReadToEnd(&bytes, kLargestKeptText).ok() || bytes.size() > kLargestKeptText) continue;
      KeptText text;
      // A temporary directory can hold the texts of several boards; those of the others are left
      // out.
      if (!ParseKeptText(bytes, &text) || text.Board != board) continue;
      text.Path = fs.Resolve(path);
      found.push_back(std::move(text));
    }
  }
  // Sorted by the day kept, earliest first. The sort is stable, so texts of the same day stay in
  // directory order and, within a directory, in name order.
  std::stable_sort(found.begin(), found.end(), [](const KeptText& a, const KeptText& b) {
    const CivilDate x = ParseDate(a.Kept);
    const CivilDate y = ParseDate(b.Kept);
    return DayNumber(x.Day, x.Month, x.Year) < DayNumber(y.Day, y.Month, y.Year);
  });
  return found;
}

}  // namespace tkw
