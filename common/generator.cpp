#include "common/generator.h"

#include <memory>

#include "common/ansi.h"
#include "common/bulletins.h"
#include "common/dates.h"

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

// Collects a display file's bytes and hands them to the file in large
// pieces: the generator writes many short fields, and a system call for each
// would cost more than the work itself. The first failure sticks; later
// puts are dropped and Finish reports it.
class BufferedOutput {
 public:
  explicit BufferedOutput(File* file) : file_(file) { buffer_.reserve(kOutputBuffer); }

  void Put(std::string_view s) {
    if (!status_.ok()) return;
    buffer_.append(s);
    if (buffer_.size() >= kOutputBuffer) Flush();
  }
  void Put(char c) { Put(std::string_view(&c, 1)); }
  void Repeat(std::size_t n, char c) {
    if (!status_.ok()) return;
    buffer_.append(n, c);
    if (buffer_.size() >= kOutputBuffer) Flush();
  }
  void CrLf() { Put(std::string_view(kCrLf, 2)); }

  // Flushes, and closes the file when this run opened it.
  Status Finish(bool close) {
    Flush();
    if (!status_.ok()) return status_;
    return close ? file_->Close() : Status::Ok();
  }

 private:
  void Flush() {
    if (!status_.ok() || buffer_.empty()) return;
    status_ = file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  File* file_;
  std::string buffer_;
  Status status_;
};

void PutNumber(BufferedOutput& out, unsigned v) { out.Put(std::to_string(v)); }

// v in decimal, padded with spaces to 3 characters on the given side.
void PadNumber(BufferedOutput& out, unsigned v, bool pad_right) {
  const std::string digits = std::to_string(v);
  const std::size_t pad = digits.size() < 3 ? 3 - digits.size() : 0;
  if (!pad_right) out.Repeat(pad, ' ');
  out.Put(digits);
  if (pad_right) out.Repeat(pad, ' ');
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view TrimBoth(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

void PlaceItem(BufferedOutput& out, const ConfigRecord& cfg, int k) {
  out.Put(AnsiGotoXY(ItemColumn(cfg, k), ItemRow(cfg, k)));
  out.Put(AnsiColor(cfg.ItemFg[static_cast<std::size_t>(k)], cfg.ItemBg[static_cast<std::size_t>(k)]));
}

void PutPadded(BufferedOutput& out, std::string_view text, std::size_t width) {
  out.Put(text);
  if (text.size() < width) out.Repeat(width - text.size(), ' ');
}

struct Run {
  const ConfigRecord& cfg;
  TextWindow window;
  bool ansi_on;
  std::string_view ansi_wait;
  std::string_view plain_wait;
  unsigned count;
};

void WritePlainHeader(BufferedOutput& plain, const Run& run, const BulletinRecord& b, unsigned n) {
  plain.CrLf();
  plain.CrLf();
  plain.Put(kBoxTopLeft);
  plain.Repeat(20, kBoxHorizontal);
  plain.Put(kBoxTopRight);
  plain.CrLf();

  plain.Put(kBoxVertical);
  plain.Put(" Bulletin  ");
  PadNumber(plain, n, true);
  plain.Put("of");
  PadNumber(plain, run.count, false);
  plain.Put(' ');
  plain.Put(kBoxVertical);
  plain.Put("  By: ");
  plain.Put(b.WhoFrom);
  plain.CrLf();

  plain.Put(kBoxVertical);
  plain.Put(" Created:  ");
  plain.Put(DateString(b.Created));
  plain.Put(' ');
  plain.Put(kBoxVertical);
  plain.Put("  To: ");
  plain.Put(b.WhoTo);
  plain.CrLf();

  plain.Put(kBoxVertical);
  plain.Put(" Expires:  ");
  plain.Put(DateString(b.Expires));
  plain.Put(' ');
  plain.Put(kBoxVertical);
  plain.Put("  Re: ");
  plain.Put(TrimBoth(b.Subject));
  plain.CrLf();

  plain.Put(kBoxBottomLeft);
  plain.Repeat(20, kBoxHorizontal);
  plain.Put(kBoxTeeUp);
  plain.Repeat(57, kBoxHorizontal);
  plain.CrLf();
}

void WriteAnsiHeader(BufferedOutput& ansi, const Run& run, const BulletinRecord& b, unsigned n) {
  const ConfigRecord& cfg = run.cfg;
  PlaceItem(ansi, cfg, item::kWhoFrom);
  PutPadded(ansi, b.WhoFrom, 35);
  PlaceItem(ansi, cfg, item::kWhoTo);
  PutPadded(ansi, b.WhoTo, 35);
  PlaceItem(ansi, cfg, item::kSubject);
  PutPadded(ansi, b.Subject, 45);
  PlaceItem(ansi, cfg, item::kCreated);
  ansi.Put(DateString(b.Created));
  ansi.CrLf();
  PlaceItem(ansi, cfg, item::kExpires);
  ansi.Put(DateString(b.Expires));
  PlaceItem(ansi, cfg, item::kNumber);
  PutNumber(ansi, n);
  ansi.Put(" of ");
  PutNumber(ansi, run.count);
  ansi.Put(AnsiColor(cfg.ItemFg[item::kTextTopLeft], cfg.ItemBg[item::kTextTopLeft]));
  ansi.CrLf();
  ansi.CrLf();
  ansi.CrLf();
}

void WriteText(BufferedOutput* ansi, BufferedOutput& plain, const Run& run, const BulletinRecord& b) {
  const TextWindow& w = run.window;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    const std::string_view row = b.TextGrid.Row(r);
    const std::string_view s =
        TrimRight(row.substr(static_cast<std::size_t>(w.Left - 1), static_cast<std::size_t>(w.Width())));
    if (ansi != nullptr) {
      ansi->Put(AnsiGotoXY(w.Left, r));
      ansi->Put(s);
      ansi->CrLf();
    }
    if (s.find('\x1b') == std::string_view::npos) {
      plain.Put(s);
    } else {
      plain.Put(StripAnsi(s));
    }
    plain.CrLf();
  }
}

void WritePrompt(BufferedOutput* ansi, BufferedOutput& plain, const Run& run) {
  const ConfigRecord& cfg = run.cfg;
  plain.Repeat(79, kBoxHorizontal);
  plain.CrLf();
  plain.Put(cfg.NextPrompt);
  plain.Put(run.plain_wait);
  plain.CrLf();
  if (ansi != nullptr) {
    PlaceItem(*ansi, cfg, item::kPrompt);
    ansi->Put(cfg.NextPrompt);
    ansi->Put(run.ansi_wait);
    ansi->CrLf();
    ansi->Put(AnsiColor(cfg.ItemFg[item::kTextTopLeft], cfg.ItemBg[item::kTextTopLeft]));
    ansi->CrLf();
  }
}

void ClearWindow(BufferedOutput& ansi, const Run& run) {
  const TextWindow& w = run.window;
  if (run.cfg.ClearLineWithAnsi) {
    for (int r = w.Bottom; r >= w.Top; --r) {
      ansi.Put(AnsiGotoXY(w.Left, r));
      ansi.Put("\x1b[K");
    }
  } else {
    for (int r = w.Top; r <= w.Bottom; ++r) {
      ansi.Put(AnsiGotoXY(w.Left, r));
      ansi.Repeat(static_cast<std::size_t>(w.Width()), ' ');
      ansi.CrLf();
    }
  }
  ansi.CrLf();
}

}  // namespace

int CopyFileWithPrefix(const std::string& source, const std::string& target, std::string_view prefix,
                       FileSystem& fs) {
  if (source == target || fs.Resolve(source) == fs.Resolve(target)) return copy_result::kSameFile;
  std::unique_ptr<File> in;
  if (!fs.Open(source, OpenMode::kRead, &in).ok()) return copy_result::kSourceMissing;
  // Another spelling, a link or a device name may still lead to the source.
  bool same = false;
  if (in->StillAt(target, &same).ok() && same) return copy_result::kSameFile;
  std::unique_ptr<File> out;
  if (!fs.Open(target, OpenMode::kCreate, &out).ok()) return copy_result::kTargetFailed;
  if (!prefix.empty() && !out->Write(prefix.data(), prefix.size()).ok()) return copy_result::kShortWrite;
  char block[kCopyBlock];
  for (;;) {
    std::size_t got = 0;
    if (!in->Read(block, sizeof block, &got).ok()) return copy_result::kSourceMissing;
    if (got == 0) break;
    if (!out->Write(block, got).ok()) return copy_result::kShortWrite;
  }
  in->Close();
  if (!out->Close().ok()) return copy_result::kShortWrite;
  return copy_result::kOk;
}

Status GenerateDisplayFiles(const ConfigRecord& cfg, const std::string& home_directory,
                            const GenerateOptions& options) {
  FileSystem& fs = options.fs != nullptr ? *options.fs : RealFileSystem();
  const std::string data_path = BulletinDataPath(home_directory, cfg);

  BulletinReader reader(fs);
  Status s = reader.Open(data_path);
  if (!s.ok()) return s;

  Run run{cfg,
          TextWindowOf(cfg),
          !cfg.AnsiOutputFile.empty(),
          cfg.PauseWithBbsCodes ? std::string_view(cfg.BbsWaitChars) : kAnsiPauseString,
          cfg.PauseWithBbsCodes ? std::string_view(cfg.BbsWaitChars) : std::string_view(),
          reader.header().BulletinCount};

  std::unique_ptr<File> ansi_file;
  std::unique_ptr<BufferedOutput> ansi;
  if (run.ansi_on) {
    const std::string prefix = cfg.PreTextChars + "\x1b[0m\x1b[2J";
    const int r = CopyFileWithPrefix(cfg.AnsiInputFile, cfg.AnsiOutputFile, prefix, fs);
    if (r != copy_result::kOk) {
      return Status::Error(kTemplateCopyFailed, cfg.AnsiInputFile,
                           "header template not copied to " + cfg.AnsiOutputFile + " (result " + std::to_string(r) +
                               ")");
    }
    s = fs.Open(cfg.AnsiOutputFile, OpenMode::kAppend, &ansi_file);
    if (!s.ok()) return s;
    ansi = std::make_unique<BufferedOutput>(ansi_file.get());
  }

  std::unique_ptr<File> plain_file;
  File* plain_target = options.standard_output;
  if (!cfg.AsciiOutputFile.empty()) {
    s = fs.Open(cfg.AsciiOutputFile, OpenMode::kCreate, &plain_file);
    if (!s.ok()) return s;
    plain_target = plain_file.get();
  } else if (plain_target == nullptr) {
    plain_file = StandardOutputFile();
    plain_target = plain_file.get();
  }
  BufferedOutput plain(plain_target);
  plain.Put(cfg.PreTextChars);

  BulletinRecord bulletin;
  for (unsigned i = run.count; i >= 1; --i) {
    s = reader.Read(static_cast<int>(i), &bulletin);
    if (!s.ok()) return s;
    const unsigned n = run.count - i + 1;
    WritePlainHeader(plain, run, bulletin, n);
    if (ansi) WriteAnsiHeader(*ansi, run, bulletin, n);
    WriteText(ansi.get(), plain, run, bulletin);
    WritePrompt(ansi.get(), plain, run);
    if (ansi && i > 1) {
      ClearWindow(*ansi, run);
    } else {
      plain.CrLf();
    }
  }

  if (ansi) {
    ansi->Put("\x1b[0m");
    s = ansi->Finish(true);
    if (!s.ok()) return s;
  }
  s = reader.Close();
  if (!s.ok()) return s;
  return plain.Finish(plain_file != nullptr && !cfg.AsciiOutputFile.empty());
}

}  // namespace tkw
