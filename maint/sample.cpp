#include "maint/sample.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

#include "common/ansi.h"
#include "common/filesystem.h"
#include "common/kept_text.h"
#include "common/text.h"
#include "common/version.h"

namespace tkw::maint {

namespace {

constexpr char kThinRule = '\xC4';
constexpr char kDoubleRule = '\xCD';
constexpr int kWidth = 79;  // a full 80th column would wrap on some terminals

std::string Repeat(int n, char c) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

// Text placed from column `column` on a row being built left to right.
void PutAt(std::string* row, int* used, int column, std::string_view text) {
  *row += Repeat(column - 1 - *used, ' ');
  *row += text;
  *used = column - 1 + static_cast<int>(text.size());
}

}  // namespace

std::string SampleHeaderTemplate() {
  const std::string crlf = "\r\n";
  const std::string label = AnsiColor({14, 0});
  const std::string frame = AnsiColor({11, 0});
  const std::string dim = AnsiColor({8, 0});
  std::string t = "\x1b[H";

  // Row 1: the title bar.
  {
    const std::string title = " \xB0\xB1\xB2 Tackwright Bulletins \xB2\xB1\xB0 ";
    const int left = (kWidth - static_cast<int>(title.size())) / 2;
    t += AnsiColor({15, 1}) + Repeat(left, ' ') + title + Repeat(kWidth - left - static_cast<int>(title.size()), ' ');
    t += "\x1b[0m" + crlf;
  }
  // Rows 2 and 3: sender and addressee at column 8, the dates at column 70.
  const std::array<std::pair<std::string_view, std::string_view>, 2> pairs{{{" From:", "Created:"}, {"   To:", "Expires:"}}};
  for (const auto& [left, right] : pairs) {
    std::string row;
    int used = 0;
    PutAt(&row, &used, 1, left);
    PutAt(&row, &used, 61, right);
    t += label + row + crlf;
  }
  // Row 4.
  t += dim + Repeat(kWidth, kThinRule) + crlf;
  // Row 5: the subject at column 13, the number at column 70.
  {
    std::string row;
    int used = 0;
    PutAt(&row, &used, 1, " Subject:");
    PutAt(&row, &used, 62, "Number:");
    t += label + row + crlf;
  }
  // Row 6, rows 7 to 19 for the text window, row 20.
  t += frame + Repeat(kWidth, kDoubleRule) + crlf;
  for (int r = 7; r <= 19; ++r) t += crlf;
  t += frame + Repeat(kWidth, kDoubleRule) + crlf;
  // Row 21 holds the prompt; row 22 closes the screen.
  t += crlf;
  {
    const std::string credit = " Tackwright " TKW_VERSION " ";
    t += dim + Repeat(kWidth - 4 - static_cast<int>(credit.size()), kThinRule) + credit + Repeat(4, kThinRule);
    t += "\x1b[0m" + crlf;
  }
  return t;
}

ConfigRecord SampleConfig(std::uint16_t today) {
  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  cfg.LastSaveDay = today;
  return cfg;
}

BulletinRecord SampleBulletin(int index, std::uint16_t created, std::uint16_t expires) {
  static constexpr std::array<std::string_view, 4> kSenders{"Ada Lovelace", "Grace Hopper", "Alan Turing",
                                                            "Edsger Dijkstra"};
  static constexpr std::array<std::string_view, 4> kTopics{"Swap meet on Saturday", "New file area for QWK readers",
                                                           "Looking for a 2400 baud modem", "Chess ladder results"};
  BulletinRecord r = NewBulletinRecord();
  const auto k = static_cast<std::size_t>(index) % kSenders.size();
  r.UserName = UpperCase(kSenders[k]);
  r.WhoFrom = std::string(kSenders[k]);
  r.WhoTo = "Everyone";
  r.Subject = std::string(kTopics[(k + static_cast<std::size_t>(index) / kSenders.size()) % kTopics.size()]);
  r.Created = created;
  r.Expires = expires;
  const std::array<std::string, 4> lines{
      "Bulletin number " + std::to_string(index + 1) + " of the sample board.",
      "",
      "This text lies inside the default text window, rows 7 to 19.",
      "Bye for now,  " + std::string(kSenders[k]),
  };
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const int row = 8 + static_cast<int>(l);
    for (std::size_t c = 0; c < lines[l].size() && c < BulletinGrid::kCols - 2; ++c) {
      r.TextGrid.At(row, static_cast<int>(c) + 3) = lines[l][c];
    }
  }
  return r;
}

std::string EncodeDataFile(const std::vector<BulletinRecord>& records) {
  std::string out;
  out.reserve((records.size() + 1) * layout::kBulletinRecordSize);
  RecordBytes bytes{};
  BulletinFileHeader header;
  header.BulletinCount = static_cast<std::uint16_t>(records.size());
  EncodeBulletinHeader(header, bytes);
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const BulletinRecord& r : records) {
    EncodeBulletinRecord(r, bytes);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

std::string EncodeConfigFile(const ConfigRecord& cfg) {
  ConfigBytes bytes{};
  EncodeConfig(cfg, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Status WriteFileBytes(FileSystem& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> file;
  if (Status s = fs.Open(path, OpenMode::kCreate, &file); !s.ok()) return s;
  if (Status s = file->Write(bytes.data(), bytes.size()); !s.ok()) return s;
  return file->Close();
}

Status WriteSampleBoard(FileSystem& fs, const std::string& dir, int bulletins, std::uint16_t today) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return StatusOfFailedCall(errno, dir);
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const ConfigRecord cfg = SampleConfig(today);
  if (Status s = WriteFileBytes(fs, prefix + kDefaultConfigFile, EncodeConfigFile(cfg)); !s.ok()) return s;
  if (Status s = WriteFileBytes(fs, prefix + cfg.AnsiInputFile, SampleHeaderTemplate()); !s.ok()) return s;
  if (bulletins <= 0) return Status::Ok();
  std::vector<BulletinRecord> records;
  records.reserve(static_cast<std::size_t>(bulletins));
  for (int i = 0; i < bulletins; ++i) {
    const auto created = static_cast<std::uint16_t>(today - (bulletins - i) % 10);
    const auto expires = static_cast<std::uint16_t>(today + 1 + i % 14);
    records.push_back(SampleBulletin(i, created, expires));
  }
  return WriteFileBytes(fs, prefix + cfg.BulletinFileName, EncodeDataFile(records));
}

std::vector<std::string> BoardFilesIn(FileSystem& fs, const std::string& dir) {
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  std::vector<std::string> found;
  for (const char* name : {"CONFIG.TKW", "BULLETIN.TKW", "EXHEADER.ANS", "WELCOME1.ANS", "WELCOME1.ASC",
                           "TWITUSER.TKW", "BADWORDS.TKW", "INUSE.TKW"}) {
    if (fs.Exists(prefix + name)) found.emplace_back(name);
  }
  std::vector<std::string> names;
  if (fs.ListDirectory(dir.empty() ? "." : dir, &names).ok()) {
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      if (n.starts_with(kKeptTextPrefix) && n.ends_with(kKeptTextSuffix)) found.push_back(n);
    }
  }
  return found;
}

}  // namespace tkw::maint
