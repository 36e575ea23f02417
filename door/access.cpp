#include "door/access.h"

#include <memory>
#include <string>

#include "common/bulletins.h"
#include "common/filesystem.h"
#include "common/text.h"
#include "door/door.h"
#include "door/screen_routines.h"

namespace tkw::door {

std::array<std::string, kBadWordCount + 1> BadWordTable(const std::vector<std::string>& lines) {
  std::array<std::string, kBadWordCount + 1> table;
  std::size_t i = 1;
  for (const std::string& line : lines) {
    if (i > kBadWordCount) break;  // the table is full; later lines are not kept
    table[i++] = UpperCase(std::string_view(line).substr(0, std::min(line.size(), kBadWordCap)));
  }
  return table;
}

bool TextIsClean(const std::array<std::string, kBadWordCount + 1>& table, std::string_view text) {
  const std::string upper = UpperCase(text);
  // An empty entry ends the list: a blank line in the file hides what follows.
  for (std::size_t i = 1; i <= kBadWordCount && !table[i].empty(); ++i) {
    if (upper.find(table[i]) != std::string::npos) return false;
  }
  return true;
}

bool TwitListNames(const std::vector<std::string>& lines, std::string_view caller) {
  // Compared as owners are: a name the sysop's Alt-L listed before drop-file
  // names lost their control bytes still bars that caller.
  for (const std::string& line : lines) {
    if (SameName(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), layout::kNameCap)), caller)) {
      return true;
    }
  }
  return false;
}

Status LoadBadWords(DoorState& s) {
  const std::string path = HomeFile(s, kBadWordFileName);
  if (!s.Fs.Exists(path)) {
    s.BadWordsLoaded = false;
    return Status::Ok();
  }
  std::vector<std::string> lines;
  Status st = ReadTextLines(s.Fs, path, &lines);
  if (!st.ok()) return st;
  s.BadWordList = BadWordTable(lines);
  s.BadWordsLoaded = true;
  return Status::Ok();
}

std::optional<doorkit::EndReason> CheckTwitList(DoorState& s) {
  const std::string path = HomeFile(s, kTwitFileName);
  if (!s.Fs.Exists(path)) return std::nullopt;
  std::vector<std::string> lines;
  Status st = ReadTextLines(s.Fs, path, &lines);
  if (!st.ok()) return doorkit::EndReason::Failed(st);
  if (!TwitListNames(lines, s.Kit.DoorUserName)) return std::nullopt;
  ShowRefusal(s, s.Config.ExitMessages[1], s.Config.ExitMessages[2], s.Config.ExitMessages[3]);
  return doorkit::EndReason::WithCode(exit_code::kRefused);
}

Status CheckBulletinLimits(DoorState& s) {
  const std::string path = DataFilePath(s);
  int own = 0;
  if (Status made = CreateBulletinFile(s.Fs, path, nullptr); !made.ok()) return made;
  const Status st = CountCallerBulletins(s.Fs, path, s.Kit.DoorUserName, &s.FileHeader, &own);
  if (!st.ok()) return st;
  ReserveNewBulletin(&s.FileHeader);
  s.OwnBulletinCount = own;
  s.Bulletin = BulletinRecord();
  return Status::Ok();
}

std::optional<doorkit::EndReason> CheckNewBulletinLimits(DoorState& s) {
  if (!s.IsSysop && s.OwnBulletinCount >= s.Config.BulletinsPerUser) {
    ShowRefusal(s, s.Config.ExitMessages[4], s.Config.ExitMessages[5], s.Config.ExitMessages[6]);
    return doorkit::EndReason::WithCode(exit_code::kRefused);
  }
  // At or past the limit: a sysop who lowered TotalBulletins below the number
  // stored means no new bulletin until enough have expired.
  if (s.FileHeader.BulletinCount >= s.Config.TotalBulletins) {
    ShowRefusal(s, s.Config.ExitMessages[7], s.Config.ExitMessages[8], s.Config.ExitMessages[9]);
    return doorkit::EndReason::WithCode(exit_code::kRefused);
  }
  return std::nullopt;
}

void ShowRefusal(DoorState& s, const std::string& line1, const std::string& line2, const std::string& line3) {
  doorkit::DoorKit& kit = s.Kit;
  kit.DoorClearScreen();
  kit.DoorNewLine();
  kit.DoorNewLine();
  kit.DoorWriteLn(kCyanOnBlack, line1);
  kit.DoorWriteLn(kCyanOnBlack, line2);
  kit.DoorWriteLn(kCyanOnBlack, line3);
  kit.DoorNewLine();
  PressEnter(kit);
}

namespace {

// A list the sysop edited by hand may lack the line end after its last name;
// the new name must not be glued to it.
Status AppendLine(FileSystem& fs, const std::string& path, const std::string& line) {
  std::string prefix;
  if (fs.Exists(path)) {
    // Only its last byte tells: the list is not read whole for it.
    std::unique_ptr<File> list;
    Status st = fs.Open(path, OpenMode::kReadRegular, &list);
    std::uint64_t size = 0;
    if (st.ok()) st = list->Size(&size);
    char last = '\n';
    if (st.ok() && size > 0) st = list->ReadExactAt(size - 1, &last, 1, path);
    if (st.ok()) st = list->Close();
    if (!st.ok()) return st;
    if (last != '\n') prefix = "\r\n";
  }
  std::unique_ptr<File> file;
  Status st = fs.Open(path, OpenMode::kAppend, &file);
  if (!st.ok()) return st;
  const std::string out = prefix + line + "\r\n";
  st = file->Write(out.data(), out.size());
  if (!st.ok()) return st;
  return file->Close();
}

}  // namespace

doorkit::EndReason TwitCurrentCaller(DoorState& s) {
  const Status st = AppendLine(s.Fs, HomeFile(s, kTwitFileName), s.Kit.DoorUserName);
  if (!st.ok()) return doorkit::EndReason::Failed(st);
  return doorkit::EndReason::WithCode(exit_code::kNormal);
}

bool IsCleanText(const DoorState& s, std::string_view text) {
  if (!s.BadWordsLoaded) return true;
  return TextIsClean(s.BadWordList, text);
}

}  // namespace tkw::door
