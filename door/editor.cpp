#include "door/editor.h"

#include <algorithm>
#include <memory>

#include "door/door.h"
#include "term/keys.h"

namespace tkw::door {

namespace {

constexpr int kGridRows = BulletinGrid::kRows;
constexpr int kGridCols = BulletinGrid::kCols;
constexpr std::size_t kMaxIncludeName = 64;

const char kAbortQuestion[] = " You have made changes.  Are you sure you want to abort? (Y/n) => ";

// Columns from..to of grid row r as one text.
std::string RowSlice(const BulletinGrid& g, int r, int from, int to) {
  return std::string(g.Row(r).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

void RedrawWindowRow(EditSession& s, int r) {
  const EditWindow& w = s.Ed.Window;
  s.Io.WriteAt(r, w.Left, w.Bg, w.Fg, RowSlice(s.Grid, r, w.Left, w.Right));
}

void BlankWindowRow(EditSession& s, int r) {
  const EditWindow& w = s.Ed.Window;
  for (int c = w.Left; c <= w.Right; ++c) s.Grid.At(r, c) = ' ';
  s.Io.WriteAt(r, w.Left, w.Bg, w.Fg, std::string(static_cast<std::size_t>(w.Right - w.Left + 1), ' '));
}

void CopyRow(BulletinGrid& g, int to, int from) {
  for (int c = 1; c <= kGridCols; ++c) g.At(to, c) = g.At(from, c);
}

void PlaceCursor(EditSession& s) { s.Io.GotoXY(s.Ed.CursorRow, s.Ed.CursorCol); }

void HomeKey(EditSession& s) { MoveCursorTo(s, s.Ed.Window.Left, s.Ed.CursorRow); }
void EndKey(EditSession& s) { MoveCursorTo(s, s.Ed.Window.Right - 1, s.Ed.CursorRow); }
void PageUpKey(EditSession& s) { MoveCursorTo(s, s.Ed.CursorCol, s.Ed.Window.Top); }
void PageDownKey(EditSession& s) { MoveCursorTo(s, s.Ed.CursorCol, s.Ed.Window.Bottom); }

// Typing reached the window's right edge: move the row's last word to the
// start of the next row, or on the bottom row start that row over.
void Wrap(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  EditorState& e = s.Ed;
  e.CursorCol = w.Left;
  int k = w.Right - 1;
  while (!(s.Grid.At(e.CursorRow, k) == ' ' || k <= w.Left)) --k;
  if (e.CursorRow == w.Bottom) {
    s.Io.GotoXY(e.CursorRow, w.Left);
    return;
  }
  ++e.CursorRow;
  s.Io.GotoXY(e.CursorRow, w.Left);
  for (int f = k + 1; f <= w.Right; ++f) {
    const char moved = s.Grid.At(e.CursorRow - 1, f);
    s.Grid.At(e.CursorRow, e.CursorCol) = moved;
    s.Grid.At(e.CursorRow - 1, f) = ' ';
    s.Io.WriteAt(e.CursorRow, e.CursorCol, w.Bg, w.Fg, std::string_view(&moved, 1));
    s.Io.WriteAt(e.CursorRow - 1, f, w.Bg, w.Fg, " ");
    ++e.CursorCol;
  }
  --e.CursorCol;
  PlaceCursor(s);
}

}  // namespace

EditWindow ClampEditWindow(int left, int top, int right, int bottom, std::uint8_t fg, std::uint8_t bg) {
  EditWindow w;
  w.Top = std::clamp(top, 1, kGridRows);
  w.Bottom = std::clamp(bottom, w.Top, kGridRows);
  w.Left = std::clamp(left, 1, kGridCols - 1);
  w.Right = std::clamp(right, w.Left + 1, kGridCols);
  w.Fg = static_cast<std::uint8_t>(fg & 0x0F);
  w.Bg = static_cast<std::uint8_t>(bg & 0x07);
  return w;
}

void MoveCursorTo(EditSession& s, int col, int row) {
  s.Ed.CursorCol = col;
  s.Ed.CursorRow = row;
  s.Io.GotoXY(row, col);
}

void StartEditing(EditSession& s, bool EditMode) {
  const EditWindow& w = s.Ed.Window;
  s.Io.SetColor(w.Bg, w.Fg);
  s.Ed.CursorCol = w.Left;
  s.Ed.CursorRow = w.Top;
  if (EditMode) {
    for (int r = w.Top; r <= w.Bottom; ++r) RedrawWindowRow(s, r);
  } else {
    // The window is left as the template drew it until it is typed over.
    s.Grid.Fill(' ');
    s.Changed = false;
  }
  s.Ed.Active = true;
  s.Io.SetUserKeysOn(true);
  s.Io.ShowPromptLine(false, kEditorStatusText);
  PlaceCursor(s);
}

void TypeChar(EditSession& s, char c) {
  const EditWindow& w = s.Ed.Window;
  s.Changed = true;
  s.Grid.At(s.Ed.CursorRow, s.Ed.CursorCol) = c;
  s.Io.Write(w.Bg, w.Fg, std::string_view(&c, 1));
  ++s.Ed.CursorCol;
  if (s.Ed.CursorCol >= w.Right) Wrap(s);
}

void PressEnterKey(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  if (s.Ed.CursorRow < w.Bottom) {
    MoveCursorTo(s, w.Left, s.Ed.CursorRow + 1);
  } else {
    MoveCursorTo(s, w.Left, s.Ed.CursorRow);
  }
}

void EditorKey(EditSession& s, int key, bool extended) {
  // An extended local key that no table claims has no meaning here; typing
  // its scan code would put a stray character into the text.
  if (extended) return;
  if (key == 7 || key == 10 || key == 255) return;
  if (key == 13) {
    PressEnterKey(s);
    return;
  }
  TypeChar(s, static_cast<char>(key));
}

void EditorLoop(EditSession& s) {
  for (;;) {
    bool extended = false;
    const int key = s.Io.GetKey(&extended);
    s.Io.PurgeInput();
    EditorKey(s, key, extended);
  }
}

void StepDown(EditSession& s) {
  if (s.Ed.CursorRow + 1 > s.Ed.Window.Bottom) return;
  ++s.Ed.CursorRow;
  PlaceCursor(s);
}

void StepUp(EditSession& s) {
  if (s.Ed.CursorRow - 1 < s.Ed.Window.Top) return;
  --s.Ed.CursorRow;
  PlaceCursor(s);
}

void StepLeft(EditSession& s) {
  if (s.Ed.CursorCol - 1 < s.Ed.Window.Left) return;
  --s.Ed.CursorCol;
  PlaceCursor(s);
}

void StepRight(EditSession& s) {
  if (s.Ed.CursorCol + 1 > s.Ed.Window.Right) return;
  ++s.Ed.CursorCol;
  PlaceCursor(s);
}

void DoEraseLeft(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  s.Changed = true;
  if (s.Ed.CursorCol - 1 >= w.Left) {
    // The blank goes out in whatever colours the terminal is in. After the
    // status text or the abort question that is white on red, which would
    // leave a red cell in the text; an empty write brings the text colours
    // back, and costs nothing when a typed character already did.
    s.Io.Write(w.Bg, w.Fg, "");
    s.Io.Backspace(' ');
    --s.Ed.CursorCol;
    s.Grid.At(s.Ed.CursorRow, s.Ed.CursorCol) = ' ';
  }
}

void DoDeleteChar(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  const int r = s.Ed.CursorRow;
  s.Changed = true;
  for (int c = s.Ed.CursorCol; c <= w.Right - 1; ++c) s.Grid.At(r, c) = s.Grid.At(r, c + 1);
  s.Grid.At(r, w.Right) = ' ';
  std::string rest = RowSlice(s.Grid, r, s.Ed.CursorCol, kGridCols);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  rest.push_back(' ');
  s.Io.WriteAt(r, s.Ed.CursorCol, w.Bg, w.Fg, rest);
  PlaceCursor(s);
}

void DoDeleteLine(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  s.Changed = true;
  for (int r = s.Ed.CursorRow; r <= w.Bottom - 1; ++r) {
    CopyRow(s.Grid, r, r + 1);
    RedrawWindowRow(s, r);
  }
  BlankWindowRow(s, w.Bottom);
  s.Ed.CursorCol = w.Left;
  PlaceCursor(s);
}

void DoInsertLine(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  s.Changed = true;
  for (int r = w.Bottom; r >= s.Ed.CursorRow + 1; --r) {
    CopyRow(s.Grid, r, r - 1);
    RedrawWindowRow(s, r);
  }
  BlankWindowRow(s, s.Ed.CursorRow);
  s.Ed.CursorCol = w.Left;
  PlaceCursor(s);
}

void DoAbortEdit(EditSession& s) {
  if (!s.Changed) s.Io.EndDoor(0);
  s.Io.ShowPromptLine(false, kAbortQuestion);
  bool extended = false;
  const int key = s.Io.GetKey(&extended);
  if (!extended && (key == 'N' || key == 'n')) {
    s.Io.ShowPromptLine(false, kEditorStatusText);
    PlaceCursor(s);
    return;
  }
  s.Io.EndDoor(0);
}

Status ReadIncludeLines(const std::string& dos_path, int max_lines, std::vector<std::string>* lines) {
  lines->clear();
  std::unique_ptr<File> f;
  Status opened = RealFileSystem().Open(dos_path, OpenMode::kRead, &f);
  if (!opened.ok()) return opened;
  // Only the first 79 bytes of a line count; one more is kept so that a CR
  // ending a line of exactly 79 can be told from text.
  const std::size_t keep = static_cast<std::size_t>(kGridCols) + 1;
  std::string line;
  bool open_line = false;
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > static_cast<std::size_t>(kGridCols)) line.resize(static_cast<std::size_t>(kGridCols));
    lines->push_back(line);
    line.clear();
    open_line = false;
  };
  // Read in blocks, and no further than the lines that are wanted: a huge
  // file costs no more than its first lines.
  char block[4096];
  bool ended = false;  // a Ctrl-Z ends a DOS text file
  while (!ended && static_cast<int>(lines->size()) < max_lines) {
    std::size_t got = 0;
    if (!f->Read(block, sizeof block, &got).ok()) {
      return Status::Error(dos_error::kDiskReadError, dos_path, "read failed");
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < got && static_cast<int>(lines->size()) < max_lines; ++i) {
      const char ch = block[i];
      if (ch == 0x1A) {
        ended = true;
        break;
      }
      if (ch == '\n') {
        finish();
      } else {
        open_line = true;
        if (line.size() < keep) line.push_back(ch);
      }
    }
  }
  if (open_line && static_cast<int>(lines->size()) < max_lines) finish();
  return Status::Ok();
}

void DoIncludeFile(EditSession& s) {
  const EditWindow& w = s.Ed.Window;
  if (!s.Ed.Active) return;
  const bool user_keys_were_on = s.Io.UserKeysOn();
  s.Io.SetSysopKeysOn(false);
  s.Io.SetUserKeysOn(false);
  s.Ed.CursorRow = w.Top;
  s.Ed.CursorCol = w.Left;
  s.Io.ShowPromptLine(false, "File to include: ");
  std::string name;
  bool skip_scan_code = false;
  for (;;) {
    bool extended = false;
    const int key = s.Io.GetKey(&extended);
    // The name is the sysop's: bytes from the caller's line must not steer
    // which file of the board's machine goes into the bulletin.
    if (!s.Io.LastKeyLocal()) continue;
    if (skip_scan_code) {  // the second half of an extended key
      skip_scan_code = false;
      continue;
    }
    if (extended) continue;
    if (key == 13) break;
    if (key == 0) {  // with the sysop table off an extended key comes as 0, then its scan code
      skip_scan_code = true;
      continue;
    }
    if (key == 8) {
      if (!name.empty()) {
        s.Io.Backspace(' ');
        name.pop_back();
      }
      continue;
    }
    if (name.size() >= kMaxIncludeName) continue;
    const char c = static_cast<char>(key);
    name.push_back(c);
    s.Io.Write(4, 15, std::string_view(&c, 1));
  }
  if (!name.empty() && FileExists(name)) {
    std::vector<std::string> lines;
    const Status st = ReadIncludeLines(name, w.Bottom - w.Top + 1, &lines);
    if (!st.ok()) s.Io.Fail(st);
    const std::size_t width = static_cast<std::size_t>(w.Right - w.Left + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int r = w.Top + static_cast<int>(i);
      const std::string& l = lines[i];
      for (std::size_t j = 0; j < l.size() && j < width; ++j) s.Grid.At(r, w.Left + static_cast<int>(j)) = l[j];
      RedrawWindowRow(s, r);
    }
    s.Changed = true;
  } else {
    s.Io.ShowPromptLine(true, "File: " + name + " does not exist!");
  }
  s.Io.ShowPromptLine(false, kEditorStatusText);
  MoveCursorTo(s, w.Left, w.Top);
  s.Io.SetSysopKeysOn(true);
  s.Io.SetUserKeysOn(user_keys_were_on);
}

const std::vector<EditorKeyBinding>& EditorUserKeys() {
  using term::scan::kDel;
  using term::scan::kDown;
  using term::scan::kEnd;
  using term::scan::kHome;
  using term::scan::kLeft;
  using term::scan::kPgDn;
  using term::scan::kPgUp;
  using term::scan::kRight;
  using term::scan::kUp;
  auto ext = [](std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; };
  static const std::vector<EditorKeyBinding> keys = {
      {"\x01", &DoAbortEdit},  {"\x1a", nullptr},      {ext(kDown), &StepDown},   {ext(kUp), &StepUp},
      {ext(kLeft), &StepLeft}, {ext(kRight), &StepRight}, {"\x08", &DoEraseLeft}, {ext(kDel), &DoDeleteChar},
      {ext(kHome), &HomeKey},  {"\x02", &HomeKey},     {ext(kEnd), &EndKey},      {"\x05", &EndKey},
      {ext(kPgUp), &PageUpKey}, {"\x15", &PageUpKey}, {ext(kPgDn), &PageDownKey}, {"\x04", &PageDownKey},
      {"\x19", &DoDeleteLine}, {"\x09", &DoInsertLine},
  };
  return keys;
}


// ---------------------------------------------------------------------------
// The editor on the door kit.

namespace {

class KitEditorIo : public EditorIo {
 public:
  explicit KitEditorIo(DoorState& s) : kit_(s.Kit) {}
  void GotoXY(int row, int col) override { kit_.DoorGotoXY(row, col); }
  void SetColor(std::uint8_t bg, std::uint8_t fg) override { kit_.DoorSetColor(bg, fg, false); }
  void Write(std::uint8_t bg, std::uint8_t fg, std::string_view text) override { kit_.DoorWrite(bg, fg, false, text); }
  void WriteAt(int row, int col, std::uint8_t bg, std::uint8_t fg, std::string_view text) override {
    door::WriteAt(kit_, row, col, bg, fg, text);
  }
  void Backspace(char c) override { kit_.DoorBackspace(c); }
  void ShowPromptLine(bool wait, std::string_view text) override { door::ShowPromptLine(kit_, wait, text); }
  int GetKey(bool* extended) override {
    const int key = kit_.DoorGetKey();
    *extended = kit_.DoorExtendedKey;
    return key;
  }
  bool LastKeyLocal() const override { return kit_.DoorLocalKey; }
  void PurgeInput() override { kit_.DoorPurgeInput(); }
  bool UserKeysOn() const override { return kit_.DoorUserKeysOn; }
  void SetUserKeysOn(bool on) override { kit_.DoorUserKeysOn = on; }
  void SetSysopKeysOn(bool on) override { kit_.DoorSysopKeysOn = on; }
  [[noreturn]] void EndDoor(int code) override { kit_.DoorEnd(code); }
  [[noreturn]] void Fail(const Status& status) override { kit_.DoorFail(status); }

 private:
  doorkit::DoorKit& kit_;
};

// A user-key handler: the user table is off while it runs, so a key read
// inside it (the abort question) is never taken as a command.
void RunUserKey(DoorState& s, SessionHandler handler) {
  KitEditorIo io(s);
  EditSession session{io, s.Bulletin.TextGrid, s.Editor, s.BulletinChanged};
  s.Kit.DoorUserKeysOn = false;
  handler(session);
  s.Kit.DoorUserKeysOn = true;
}

}  // namespace

EditWindow EditWindowOf(const ConfigRecord& cfg) {
  return ClampEditWindow(cfg.ItemX[item::kTextTopLeft], cfg.ItemY[item::kTextTopLeft],
                         cfg.ItemX[item::kTextBottomRight], cfg.ItemY[item::kTextBottomRight],
                         cfg.ItemFg[item::kTextTopLeft], cfg.ItemBg[item::kTextTopLeft]);
}

void EditText(DoorState& state, bool EditMode) {
  state.Editor.Window = EditWindowOf(state.Config);
  KitEditorIo io(state);
  EditSession session{io, state.Bulletin.TextGrid, state.Editor, state.BulletinChanged};
  StartEditing(session, EditMode);
  EditorLoop(session);
}

void AbortEdit(DoorState& state) { RunUserKey(state, &DoAbortEdit); }
void CursorDown(DoorState& state) { RunUserKey(state, &StepDown); }
void CursorUp(DoorState& state) { RunUserKey(state, &StepUp); }
void CursorLeft(DoorState& state) { RunUserKey(state, &StepLeft); }
void CursorRight(DoorState& state) { RunUserKey(state, &StepRight); }
void EraseLeft(DoorState& state) { RunUserKey(state, &DoEraseLeft); }
void DeleteChar(DoorState& state) { RunUserKey(state, &DoDeleteChar); }
void CursorHome(DoorState& state) { RunUserKey(state, &HomeKey); }
void CursorEnd(DoorState& state) { RunUserKey(state, &EndKey); }
void CursorPageUp(DoorState& state) { RunUserKey(state, &PageUpKey); }
void CursorPageDown(DoorState& state) { RunUserKey(state, &PageDownKey); }
void DeleteLine(DoorState& state) { RunUserKey(state, &DoDeleteLine); }
void InsertLine(DoorState& state) { RunUserKey(state, &DoInsertLine); }

void IncludeFile(DoorState& state) {
  KitEditorIo io(state);
  EditSession session{io, state.Bulletin.TextGrid, state.Editor, state.BulletinChanged};
  DoIncludeFile(session);
}

}  // namespace tkw::door
