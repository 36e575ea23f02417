#include "door/kept.h"

#include <algorithm>

#include "common/kept_text.h"
#include "common/places.h"
#include "common/text.h"
#include "door/door.h"
#include "door/save.h"
#include "door/screen_routines.h"

namespace tkw::door {

namespace {

constexpr const char kOfferQuestion[] = " A text you wrote before was kept.  Bring it back into the editor? (Y/N) => ";

void RemoveRestored(DoorState& s) {
  if (s.RestoredKeptText.empty()) return;
  // Only a text whose every row came back is covered by what follows.
  if (s.RestoredWhole) (void)s.Fs.Unlink(s.RestoredKeptText);
  s.RestoredKeptText.clear();
}

}  // namespace

bool OfferKeptText(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  const std::string editing = s.EditMode ? EditedBulletinName(s.EditOriginal) : std::string();
  std::vector<KeptText> found = FindKeptTexts(s.Fs, DataFilePath(s), BoardIdentity(s.Fs, s.ConfigFileName));
  const auto mine = std::find_if(found.rbegin(), found.rend(), [&](const KeptText& t) {
    return SameName(t.Caller, kit.DoorUserName) && t.Editing == editing;
  });
  if (mine == found.rend()) return false;

  ShowPromptLine(kit, false, kOfferQuestion);
  // The question comes up as the editor opens, where a caller may be typing
  // the bulletin already: a letter typed before it showed must not answer
  // it, for an n removes the kept text for good.
  kit.DoorFlush();
  kit.DoorPurgeInput();
  bool yes = false;
  for (;;) {
    const doorkit::DoorKey key = kit.DoorGetKey();
    if (key.Is('Y') || key.Is('y')) {
      yes = true;
      break;
    }
    if (key.Is('N') || key.Is('n')) break;
  }
  ShowPromptLine(kit, false, kEditorStatusText);
  if (!yes) {
    (void)s.Fs.Unlink(mine->Path);
    // Back where the editor's cursor is, or the caller's first letters
    // would show on the status line while they go into the text.
    kit.DoorGotoXY(Place{s.Editor.CursorCol, s.Editor.CursorRow});
    return false;
  }

  // The rows go back where they were, as whole grid rows; rows beyond a
  // window made smaller since do not fit, and the file then stays.
  const EditWindow& w = s.Editor.Window;
  BulletinGrid& grid = s.Bulletin.TextGrid;
  bool whole = true;
  for (std::size_t i = 0; i < mine->Rows.size(); ++i) {
    const int r = w.Top + static_cast<int>(i);
    const std::string& row = mine->Rows[i];
    if (r > w.Bottom) {
      if (!Trim(row).empty()) whole = false;
      continue;
    }
    for (int c = 1; c <= BulletinGrid::kCols; ++c) {
      const std::size_t at = static_cast<std::size_t>(c - 1);
      char ch = at < row.size() ? row[at] : ' ';
      // A kept file edited by hand is still no way to put a control byte
      // into a bulletin every caller is shown.
      if (IsControlByte(ch)) ch = ' ';
      if (c < w.Left || c > w.Right) {
        if (ch != ' ') whole = false;
        continue;
      }
      grid.At(r, c) = ch;
    }
  }
  s.RestoredKeptText = mine->Path;
  s.RestoredWhole = whole;
  return true;
}

void TextSettledBySave(DoorState& s) {
  s.TextSettled = true;
  RemoveRestored(s);
}

void SettleTextAtEnd(DoorState& s) {
  if (s.TextSettled || !s.Editor.Active) return;
  s.TextSettled = true;
  if (s.Editor.Discarded) {
    RemoveRestored(s);
    return;
  }
  if (s.Bulletin.TextGrid == s.Editor.Started) return;  // nothing typed: the kept file, if any, still holds it
  std::string kept;
  const Status st = KeepUnsavedText(s, s.Fs, KeptReason::kCallEnded, &kept);
  if (!st.ok()) {
    s.ExitNote = "the bulletin's text could not be kept: " + st.Report();
    return;
  }
  RemoveRestored(s);
  s.CallerNote = "Your bulletin was not saved.  Its text is kept for your next call.";
  s.ExitNote = "the bulletin's text is kept in " + kept;
}

std::vector<std::string> WrapNote(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The next word and the blanks before it.
    std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    const std::size_t gap = start - pos;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    if (!line.empty() && line.size() + gap + word.size() > width) {
      lines.push_back(line);
      line.clear();
    } else if (!line.empty()) {
      line.append(gap, ' ');
    }
    while (word.size() > width) {
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    line += word;
    pos = end;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace tkw::door
