#include "common/generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ansi.h"
#include "common/board_files.h"
#include "common/bulletins.h"
#include "common/dates.h"
#include "common/record_codec.h"
#include "common/replace_file.h"
#include "common/text.h"

namespace tkw {

namespace {

constexpr std::size_t kCopyBlock = 2048;
constexpr std::size_t kOutputBuffer = 64 * 1024;

constexpr char kCrLf[] = "\r\n";
// Code page 437 box characters of the plain-text header box.
constexpr char kBoxTopLeft = '\xDA';
constexpr char kBoxTopRight = '\xBF';
constexpr char kBoxBottomLeft = '\xC0';
constexpr char kBoxTeeUp = '\xC1';
constexpr char kBoxVertical = '\xB3';
constexpr char kBoxHorizontal = '\xC4';

// Copies the short pieces the generator is made of (a few bytes to a text
// row) with plain word moves: compilers otherwise pick a string instruction
// whose start-up costs more than such a copy.
inline void CopySmall(char* to, const char* from, std::size_t n) {
  if (n > 128) {
    std::memcpy(to, from, n);
    return;
  }
  while (n >= 16) {
    std::memcpy(to, from, 16);
    to += 16;
    from += 16;
    n -= 16;
  }
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// Collects a display file's bytes and hands them to the file in whole
// blocks: the generator writes many short fields, and a system call for each
// would cost more than the work itself. Blocks end at multiples of the block
// size in the file (the first one is shortened when the file does not start
// empty), so every write covers whole pages. The first failure sticks; later
// puts are dropped and Finish reports it.
class BufferedOutput {
 public:
  explicit BufferedOutput(File* file, std::uint64_t start_offset = 0)
      : file_(file), buffer_(new char[kOutputBuffer]) {
    limit_ = kOutputBuffer - static_cast<std::size_t>(start_offset % kOutputBuffer);
  }
  // Into a sink that stands for standard output.
  explicit BufferedOutput(ByteSink* sink) : sink_(sink), buffer_(new char[kOutputBuffer]) {}

  [[gnu::always_inline]] void Put(std::string_view s) {
    const std::size_t n = s.size();
    if (n > limit_ - used_) return PutSlow(s);
    CopySmall(buffer_.get() + used_, s.data(), n);
    used_ += n;
  }
  void Put(char c) {
    if (used_ == limit_) Flush();
    buffer_[used_++] = c;
  }
  void Repeat(std::size_t n, char c) {
    while (n > 0) {
      if (used_ == limit_) Flush();
      const std::size_t k = std::min(n, limit_ - used_);
      std::memset(buffer_.get() + used_, c, k);
      used_ += k;
      n -= k;
    }
  }
  void CrLf() { Put(std::string_view(kCrLf, 2)); }
  void Decimal(unsigned v) {
    char digits[10];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (n > 0) Put(digits[--n]);
  }

  // Flushes; the first failure of any write.
  Status Finish() {
    Flush();
    return status_;
  }

 private:
  void Flush() {
    if (status_.ok() && used_ > 0) status_ = WriteBlock();
    used_ = 0;
    limit_ = kOutputBuffer;
  }
  // Fills the block to its end, writes it, and goes on with the rest.
  void PutSlow(std::string_view s) {
    while (!s.empty()) {
      const std::size_t k = std::min(s.size(), limit_ - used_);
      std::memcpy(buffer_.get() + used_, s.data(), k);
      used_ += k;
      s.remove_prefix(k);
      if (used_ == limit_) Flush();
    }
  }

  Status WriteBlock() {
    if (file_ != nullptr) return file_->Write(buffer_.get(), used_);
    if (sink_->Write(std::string_view(buffer_.get(), used_))) return Status::Ok();
    return Status::Error(dos_error::kDiskWriteError, "standard output", "not all written");
  }

  File* file_ = nullptr;
  ByteSink* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::size_t limit_ = kOutputBuffer;
  Status status_;
};

unsigned DigitCount(unsigned v) {
  unsigned n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// v in decimal, padded with spaces to 3 characters on the given side.
void PadNumber(BufferedOutput& out, unsigned v, bool pad_right) {
  const unsigned digits = DigitCount(v);
  const std::size_t pad = digits < 3 ? 3 - digits : 0;
  if (!pad_right) out.Repeat(pad, ' ');
  out.Decimal(v);
  if (pad_right) out.Repeat(pad, ' ');
}

// Bulletins of one board mostly share their dates; the last text made is
// kept for the next one.
class DateCache {
 public:
  std::string_view Text(std::uint16_t day) {
    if (!valid_ || day != day_) {
      DateText(day, text_);
      day_ = day;
      valid_ = true;
    }
    return std::string_view(text_, 8);
  }

 private:
  bool valid_ = false;
  std::uint16_t day_ = 0;
  char text_[8] = {};
};

void PutPadded(BufferedOutput& out, std::string_view text, std::size_t width) {
  out.Put(text);
  if (text.size() < width) out.Repeat(width - text.size(), ' ');
}

// Everything of the output that is the same for every bulletin of a run,
// built once: positions and colours of the items, the prompt blocks, the
// window clearing.
struct Run {
  const ConfigRecord& cfg;
  DrawnArea window;
  bool ansi_on = false;
  unsigned count = 0;
  std::array<std::string, layout::kItemCount + 1> place;  // goto and colour of items 1..7
  std::string text_colour;                                // colour of item 8
  std::vector<std::string> row_goto;                      // goto of each window row, top first
  std::string ansi_prompt;
  std::string plain_prompt;
  std::string clear_window;
  std::string box_top;
  std::string box_number, box_count, box_created, box_to, box_expires, box_re;
  std::string box_bottom;
  std::string number_tail;
  mutable DateCache created_dates, expires_dates;

  explicit Run(const ConfigRecord& c, unsigned bulletin_count) : cfg(c), window(TextWindowOf(c).Drawn()) {
    ansi_on = !cfg.AnsiOutputFile.empty();
    count = bulletin_count;
    for (int k = item::kWhoFrom; k <= item::kPrompt; ++k) {
      place[static_cast<std::size_t>(k)] = AnsiGotoXY(ItemPlace(cfg, k)) + AnsiColor(ItemColours(cfg, k));
    }
    text_colour = AnsiColor(ItemColours(cfg, item::kTextTopLeft));
    const Area& cells = window.Cells;
    for (int r = cells.Top; r <= cells.Bottom; ++r) row_goto.push_back(AnsiGotoXY(Place{cells.Left, r}));

    const std::string_view ansi_wait =
        cfg.PauseWithBbsCodes ? std::string_view(cfg.BbsWaitChars) : kAnsiPauseString;
    const std::string_view plain_wait = cfg.PauseWithBbsCodes ? std::string_view(cfg.BbsWaitChars) : "";
    ansi_prompt = place[item::kPrompt] + cfg.NextPrompt + std::string(ansi_wait) + kCrLf + text_colour + kCrLf;
    plain_prompt = std::string(79, kBoxHorizontal) + kCrLf + cfg.NextPrompt + std::string(plain_wait) + kCrLf;

    if (cfg.ClearLineWithAnsi) {
      for (auto r = row_goto.rbegin(); r != row_goto.rend(); ++r) clear_window += *r + "\x1b[K";
    } else {
      for (const std::string& g : row_goto) {
        clear_window += g + std::string(static_cast<std::size_t>(cells.Width()), ' ') + kCrLf;
      }
    }
    clear_window += kCrLf;

    box_top = std::string(kCrLf) + kCrLf + kBoxTopLeft + std::string(20, kBoxHorizontal) + kBoxTopRight + kCrLf;
    box_number = std::string(1, kBoxVertical) + " Bulletin  ";
    const std::string count_digits = std::to_string(count);
    box_count = "of" + std::string(count_digits.size() < 3 ? 3 - count_digits.size() : 0, ' ') + count_digits + " " +
                kBoxVertical + "  By: ";
    box_created = std::string(kCrLf) + kBoxVertical + " Created:  ";
    box_to = std::string(" ") + kBoxVertical + "  To: ";
    box_expires = std::string(kCrLf) + kBoxVertical + " Expires:  ";
    box_re = std::string(" ") + kBoxVertical + "  Re: ";
    number_tail = " of " + count_digits + text_colour + kCrLf + kCrLf + kCrLf;
    box_bottom = kBoxBottomLeft + std::string(20, kBoxHorizontal) + kBoxTeeUp + std::string(57, kBoxHorizontal) + kCrLf;
  }
};

// The fields of one stored bulletin that the display files show, read in
// place from its record bytes (lengths clamped to their fields).
struct BulletinView {
  std::string_view WhoFrom, WhoTo, Subject;
  std::uint16_t Created = 0, Expires = 0;
  const char* Grid = nullptr;

  explicit BulletinView(const std::uint8_t* bytes) {
    using namespace layout;
    const std::span<const std::uint8_t> r(bytes, kBulletinRecordSize);
    WhoFrom = codec::ViewString(r, kOffWhoFrom, kNameCap);
    WhoTo = codec::ViewString(r, kOffWhoTo, kNameCap);
    Subject = codec::ViewString(r, kOffSubject, kSubjectCap);
    Created = codec::GetU16(r, kOffCreated);
    Expires = codec::GetU16(r, kOffExpires);
    Grid = reinterpret_cast<const char*>(bytes + kOffTextGrid);
  }
  // The 79 bytes of grid row r (1..22).
  std::string_view Row(int r) const {
    return std::string_view(Grid + static_cast<std::size_t>(r - 1) * layout::kGridCols, layout::kGridCols);
  }
};

void WritePlainHeader(BufferedOutput& plain, const Run& run, const BulletinView& b, unsigned n) {
  plain.Put(run.box_top);
  plain.Put(run.box_number);  // "│ Bulletin  "
  PadNumber(plain, n, true);
  plain.Put(run.box_count);  // "of", the count, " │  By: "
  plain.Put(b.WhoFrom);
  plain.Put(run.box_created);  // CR LF "│ Created:  "
  plain.Put(run.created_dates.Text(b.Created));
  plain.Put(run.box_to);  // " │  To: "
  plain.Put(b.WhoTo);
  plain.Put(run.box_expires);  // CR LF "│ Expires:  "
  plain.Put(run.expires_dates.Text(b.Expires));
  plain.Put(run.box_re);  // " │  Re: "
  plain.Put(Trim(b.Subject));
  plain.CrLf();
  plain.Put(run.box_bottom);
}

void WriteAnsiHeader(BufferedOutput& ansi, const Run& run, const BulletinView& b, unsigned n) {
  ansi.Put(run.place[item::kWhoFrom]);
  PutPadded(ansi, b.WhoFrom, 35);
  ansi.Put(run.place[item::kWhoTo]);
  PutPadded(ansi, b.WhoTo, 35);
  ansi.Put(run.place[item::kSubject]);
  PutPadded(ansi, b.Subject, 45);
  ansi.Put(run.place[item::kCreated]);
  ansi.Put(run.created_dates.Text(b.Created));
  ansi.CrLf();
  ansi.Put(run.place[item::kExpires]);
  ansi.Put(run.expires_dates.Text(b.Expires));
  ansi.Put(run.place[item::kNumber]);
  ansi.Decimal(n);
  ansi.Put(run.number_tail);  // " of ", the count, the text colour, three CR LF
}

void WriteText(BufferedOutput* ansi, BufferedOutput& plain, const Run& run, const BulletinView& b) {
  const Area& w = run.window.Cells;
  const auto grid_width = static_cast<std::size_t>(run.window.GridWidth());
  // Colour sequences in a text are rare: one look over the window's rows
  // spares a look at each row.
  const int grid_rows = run.window.LastGridRow() - w.Top + 1;
  const bool any_escape =
      grid_rows > 0 && std::memchr(b.Grid + static_cast<std::size_t>(w.Top - 1) * layout::kGridCols, '\x1b',
                                   static_cast<std::size_t>(grid_rows) * layout::kGridCols) != nullptr;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    const std::string_view s =
        r <= BulletinGrid::kRows && grid_width > 0
            ? TrimRight(b.Row(r).substr(static_cast<std::size_t>(w.Left - 1), grid_width))
            : std::string_view();
    if (ansi != nullptr) {
      ansi->Put(run.row_goto[static_cast<std::size_t>(r - w.Top)]);
      ansi->Put(s);
      ansi->CrLf();
    }
    if (!any_escape || s.find('\x1b') == std::string_view::npos) {
      plain.Put(s);
    } else {
      plain.Put(StripAnsi(s));
    }
    plain.CrLf();
  }
}

}  // namespace

namespace {

// A display file being written. One that is (or is to be) a regular file is
// written beside itself and renamed into place by Commit, so a failure or a
// kill on the way leaves the old file whole for the BBS to show. A device or
// a pipe of that name (a board that shows no plain text names /dev/null) is
// written into directly: nothing may be renamed over it.
class DisplayOutput {
 public:
  explicit DisplayOutput(FileSystem& fs) : fs_(fs), replacement_(fs) {}

  Status Open(const std::string& name) {
    Status s = replacement_.Begin(name);
    if (replacement_.created() || replacement_.found() != FileKind::kOther) return s;
    direct_ = true;
    return fs_.Open(name, OpenMode::kWriteDevice, &direct_file_);
  }
  File& file() { return direct_ ? *direct_file_ : replacement_.file(); }
  // The finished file takes its place.
  Status Commit() { return direct_ ? direct_file_->Close() : replacement_.Commit(); }

 private:
  FileSystem& fs_;
  FileReplacement replacement_;
  bool direct_ = false;
  std::unique_ptr<File> direct_file_;
};

// The copy into out, which stays open behind the copied bytes, so the
// generator goes on writing without opening the target a second time; *why
// gets the failed operation's report. The template is opened as a shown
// file: a FIFO, a device or a huge file named as the template must not hang
// the run (it holds the data file's lock) or fill the disk.
int CopyPrefixed(FileSystem& fs, const std::string& source, const std::string& target, std::string_view prefix,
                 DisplayOutput* out, Status* why) {
  auto fail = [why](int result, Status s) {
    *why = std::move(s);
    return result;
  };
  if (source == target || fs.Resolve(source) == fs.Resolve(target)) {
    return fail(copy_result::kSameFile, Status::Error(dos_error::kAccessDenied, source, "is the file to be written"));
  }
  std::unique_ptr<File> in;
  if (Status s = OpenShownFile(fs, source, &in); !s.ok()) return fail(copy_result::kSourceMissing, s);
  // Another spelling, a link or a device name may still lead to the source.
  bool same = false;
  if (Status s = in->StillAt(target, &same); !s.ok()) return fail(copy_result::kTargetFailed, s);
  if (same) {
    return fail(copy_result::kSameFile, Status::Error(dos_error::kAccessDenied, source, "is the file to be written"));
  }
  if (Status s = out->Open(target); !s.ok()) return fail(copy_result::kTargetFailed, s);
  if (!prefix.empty()) {
    if (Status s = out->file().Write(prefix.data(), prefix.size()); !s.ok()) return fail(copy_result::kShortWrite, s);
  }
  char block[kCopyBlock];
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = 0;
    if (Status s = in->Read(block, sizeof block, &got); !s.ok()) return fail(copy_result::kSourceMissing, s);
    if (got == 0) break;
    copied += got;
    // A file that grows while it is copied (a log named as the template).
    if (copied > kLargestShownFile) {
      return fail(copy_result::kSourceMissing,
                  Status::Error(dos_error::kAccessDenied, source, "grew beyond the size a header file may have"));
    }
    if (Status s = out->file().Write(block, got); !s.ok()) return fail(copy_result::kShortWrite, s);
  }
  if (Status s = in->Close(); !s.ok()) return fail(copy_result::kSourceMissing, s);
  return copy_result::kOk;
}

}  // namespace

int CopyFileWithPrefix(FileSystem& fs, const std::string& source, const std::string& target, std::string_view prefix) {
  DisplayOutput out(fs);
  Status why;
  const int r = CopyPrefixed(fs, source, target, prefix, &out, &why);
  if (r != copy_result::kOk) return r;
  return out.Commit().ok() ? copy_result::kOk : copy_result::kShortWrite;
}

Status CheckGeneratedNames(FileSystem& fs, const ConfigRecord& configured, const std::string& home_directory,
                           const std::string& config_path, bool* template_not_copied) {
  Status clash = CheckDisplayFileNames(fs, configured, home_directory, config_path);
  const ConfigRecord cfg = WithNamesFromHome(configured, home_directory);
  // The template as its own copy has always been the copy's failure.
  if (!clash.ok() && !cfg.AnsiOutputFile.empty() && NameTheSameFile(fs, cfg.AnsiOutputFile, cfg.AnsiInputFile)) {
    if (template_not_copied != nullptr) *template_not_copied = true;
    return Status::Error(clash.kind(), clash.code(), cfg.AnsiInputFile,
                         "header template not copied to " + cfg.AnsiOutputFile + ": is the file to be written");
  }
  return clash;
}

Status GenerateDisplayFiles(FileSystem& fs, const ConfigRecord& configured, const std::string& home_directory,
                            const GenerateOptions& options, bool* template_not_copied) {
  const ConfigRecord cfg = WithNamesFromHome(configured, home_directory);
  const std::string data_path = BulletinDataPath(home_directory, cfg);

  if (Status clash = CheckGeneratedNames(fs, configured, home_directory, options.config_path, template_not_copied);
      !clash.ok()) {
    return clash;
  }

  BulletinReader reader(fs);
  Status s = reader.Open(data_path);
  if (!s.ok()) return s;

  const Run run(cfg, reader.header().BulletinCount);

  DisplayOutput ansi_file(fs);
  std::unique_ptr<BufferedOutput> ansi;
  if (run.ansi_on) {
    const std::string prefix = cfg.PreTextChars + "\x1b[0m\x1b[2J";
    Status why;
    const int r = CopyPrefixed(fs, cfg.AnsiInputFile, cfg.AnsiOutputFile, prefix, &ansi_file, &why);
    // Exit code 15 is the template's: one that cannot be read (or is the
    // output itself). An output that cannot be created or written is that
    // file's own failure: a BBS script told 15 would blame a template that
    // is fine.
    if (r == copy_result::kTargetFailed || r == copy_result::kShortWrite) return why;
    if (r != copy_result::kOk) {
      if (template_not_copied != nullptr) *template_not_copied = true;
      return Status::Error(why.kind(), why.code(), cfg.AnsiInputFile,
                           "header template not copied to " + cfg.AnsiOutputFile + ": " + why.cause());
    }
    std::uint64_t written = 0;
    s = ansi_file.file().Size(&written);
    if (!s.ok()) return s;
    ansi = std::make_unique<BufferedOutput>(&ansi_file.file(), written);
  }

  DisplayOutput plain_named(fs);
  std::unique_ptr<File> plain_file;
  File* plain_target = nullptr;
  if (!cfg.AsciiOutputFile.empty()) {
    s = plain_named.Open(cfg.AsciiOutputFile);
    if (!s.ok()) return s;
    plain_target = &plain_named.file();
  } else if (options.standard_output == nullptr) {
    plain_file = StandardOutputFile();
    plain_target = plain_file.get();
  }
  BufferedOutput plain = plain_target != nullptr ? BufferedOutput(plain_target) : BufferedOutput(options.standard_output);
  plain.Put(cfg.PreTextChars);

  for (unsigned i = run.count; i >= 1; --i) {
    const std::uint8_t* bytes = nullptr;
    s = reader.Peek(static_cast<int>(i), &bytes);
    if (!s.ok()) return s;
    const BulletinView bulletin(bytes);
    const unsigned n = run.count - i + 1;
    WritePlainHeader(plain, run, bulletin, n);
    if (ansi) WriteAnsiHeader(*ansi, run, bulletin, n);
    WriteText(ansi.get(), plain, run, bulletin);
    plain.Put(run.plain_prompt);
    if (ansi) ansi->Put(run.ansi_prompt);
    if (ansi && i > 1) {
      ansi->Put(run.clear_window);
    } else {
      plain.CrLf();
    }
  }

  if (ansi) {
    ansi->Put("\x1b[0m");
    s = ansi->Finish();
    if (!s.ok()) return s;
  }
  s = reader.Close();
  if (!s.ok()) return s;
  s = plain.Finish();
  if (!s.ok()) return s;
  // Both files are whole before either takes its place.
  if (ansi) {
    s = ansi_file.Commit();
    if (!s.ok()) return s;
  }
  return cfg.AsciiOutputFile.empty() ? Status::Ok() : plain_named.Commit();
}

}  // namespace tkw
