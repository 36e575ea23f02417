#include "door/editor.h"

#include <algorithm>

#include "common/filesystem.h"
#include "common/text.h"
#include "door/door.h"
#include "door/header_entry.h"
#include "door/kept.h"
#include "door/save.h"
#include "door/screen_routines.h"
#include "doorkit/line_editor.h"
#include "term/cp437.h"
#include "term/keys.h"
#include "term/terminal.h"

namespace tkw::door {

namespace {

constexpr int kGridCols = BulletinGrid::kCols;
constexpr std::size_t kMaxIncludeName = 64;

const char kAbortQuestion[] = " You have made changes.  Are you sure you want to abort? (Y/n) => ";

// Columns from..to of grid row r as one text.
std::string RowSlice(const BulletinGrid& g, int r, int from, int to) {
  return std::string(g.Row(r).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

void RedrawWindowRow(EditSession& session, int r) {
  const EditWindow& w = session.Ed.Window;
  session.Io.WriteAt(Place{w.Left, r}, w.Text, RowSlice(session.Grid, r, w.Left, w.Right));
}

void BlankWindowRow(EditSession& session, int r) {
  const EditWindow& w = session.Ed.Window;
  for (int c = w.Left; c <= w.Right; ++c) session.Grid.At(r, c) = ' ';
  session.Io.WriteAt(Place{w.Left, r}, w.Text, std::string(static_cast<std::size_t>(w.Right - w.Left + 1), ' '));
}

void CopyRow(BulletinGrid& g, int to, int from) {
  for (int c = 1; c <= kGridCols; ++c) g.At(to, c) = g.At(from, c);
}

void PlaceCursor(EditSession& session) { session.Io.GotoXY(Place{session.Ed.CursorCol, session.Ed.CursorRow}); }

void MoveCursorToRowStart(EditSession& session) { MoveCursorTo(session, session.Ed.Window.Left, session.Ed.CursorRow); }
void MoveCursorToRowEnd(EditSession& session) {
  MoveCursorTo(session, session.Ed.Window.Right - 1, session.Ed.CursorRow);
}
void MoveCursorToTop(EditSession& session) { MoveCursorTo(session, session.Ed.CursorCol, session.Ed.Window.Top); }
void MoveCursorToBottom(EditSession& session) { MoveCursorTo(session, session.Ed.CursorCol, session.Ed.Window.Bottom); }

// Typing reached the window's right edge: move the row's last word to the
// start of the next row, or on the bottom row start that row over.
void Wrap(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  EditorState& e = session.Ed;
  e.CursorCol = w.Left;
  int k = w.Right - 1;
  while (!(session.Grid.At(e.CursorRow, k) == ' ' || k <= w.Left)) --k;
  if (e.CursorRow == w.Bottom) {
    session.Io.GotoXY(Place{w.Left, e.CursorRow});
    return;
  }
  ++e.CursorRow;
  session.Io.GotoXY(Place{w.Left, e.CursorRow});
  for (int f = k + 1; f <= w.Right; ++f) {
    const char moved = session.Grid.At(e.CursorRow - 1, f);
    session.Grid.At(e.CursorRow, e.CursorCol) = moved;
    session.Grid.At(e.CursorRow - 1, f) = ' ';
    session.Io.WriteAt(Place{e.CursorCol, e.CursorRow}, w.Text, std::string_view(&moved, 1));
    session.Io.WriteAt(Place{f, e.CursorRow - 1}, w.Text, " ");
    ++e.CursorCol;
  }
  --e.CursorCol;
  PlaceCursor(session);
}

}  // namespace

void MoveCursorTo(EditSession& session, int col, int row) {
  session.Ed.CursorCol = col;
  session.Ed.CursorRow = row;
  session.Io.GotoXY(Place{col, row});
}

void StartEditing(EditSession& session, bool EditMode) {
  const EditWindow& w = session.Ed.Window;
  session.Io.SetColor(w.Text);
  session.Ed.CursorCol = w.Left;
  session.Ed.CursorRow = w.Top;
  if (EditMode) {
    for (int r = w.Top; r <= w.Bottom; ++r) RedrawWindowRow(session, r);
  } else {
    // The window is left as the template drew it until it is typed over.
    session.Grid.Fill(' ');
    session.Changed = false;
  }
  session.Ed.Active = true;
  session.Io.ShowPromptLine(false, kEditorStatusText);
  PlaceCursor(session);
}

void TypeChar(EditSession& session, char c) {
  const EditWindow& w = session.Ed.Window;
  session.Changed = true;
  session.Grid.At(session.Ed.CursorRow, session.Ed.CursorCol) = c;
  session.Io.Write(w.Text, std::string_view(&c, 1));
  ++session.Ed.CursorCol;
  if (session.Ed.CursorCol >= w.Right) Wrap(session);
}

void MoveCursorToNextRow(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  if (session.Ed.CursorRow < w.Bottom) {
    MoveCursorTo(session, w.Left, session.Ed.CursorRow + 1);
  } else {
    MoveCursorTo(session, w.Left, session.Ed.CursorRow);
  }
}

void EditorKey(EditSession& session, const doorkit::DoorKey& event) {
  EditorCommand command;
  if (EditorCommandOf(event, &command)) {
    if (const SessionHandler step = EditorStepOf(command)) {
      step(session);
    } else {
      session.Io.RunDoorCommand(command);
    }
    return;
  }
  // An extended key that no table claims has no meaning here; typing its
  // scan code would put a stray character into the text.
  if (event.Key.extended()) return;
  const int key = event.Key.code();
  if (key == 13) {
    MoveCursorToNextRow(session);
    return;
  }
  // Typed text never holds a control byte: the bulletin goes into the
  // display files every caller is shown, where an ESC or a form feed would
  // act on their terminals. The control keys the editor knows are bound to
  // commands above; every other one (a line-mode client's LF or NUL
  // after CR, a stray ESC) means nothing. 255 is a telnet command byte.
  if (IsControlByte(static_cast<char>(key))) return;
  TypeChar(session, static_cast<char>(key));
}

void EditorLoop(EditSession& session) {
  // Keys that arrive together (a paste, a fast typist, a line-mode client
  // sending a whole line) are all taken, in order: nothing typed is purged.
  // A key read inside a command (the abort question) is that command's
  // answer: only this loop maps keys to commands.
  for (;;) {
    session.Ed.Waiting = true;
    const doorkit::DoorKey key = session.Io.GetKey();
    // A question inside a command is on the screen until it is answered.
    session.Ed.Waiting = false;
    EditorKey(session, key);
  }
}

void StepCursorDown(EditSession& session) {
  if (session.Ed.CursorRow + 1 > session.Ed.Window.Bottom) return;
  ++session.Ed.CursorRow;
  PlaceCursor(session);
}

void StepCursorUp(EditSession& session) {
  if (session.Ed.CursorRow - 1 < session.Ed.Window.Top) return;
  --session.Ed.CursorRow;
  PlaceCursor(session);
}

void StepCursorLeft(EditSession& session) {
  if (session.Ed.CursorCol - 1 < session.Ed.Window.Left) return;
  --session.Ed.CursorCol;
  PlaceCursor(session);
}

void StepCursorRight(EditSession& session) {
  if (session.Ed.CursorCol + 1 > session.Ed.Window.Right) return;
  ++session.Ed.CursorCol;
  PlaceCursor(session);
}

void EraseLeft(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  session.Changed = true;
  if (session.Ed.CursorCol - 1 >= w.Left) {
    // The blank goes out in whatever colours the terminal is in. After the
    // status text or the abort question that is white on red, which would
    // leave a red cell in the text; an empty write brings the text colours
    // back, and costs nothing when a typed character already did.
    session.Io.Write(w.Text, "");
    session.Io.Backspace(' ');
    --session.Ed.CursorCol;
    session.Grid.At(session.Ed.CursorRow, session.Ed.CursorCol) = ' ';
  }
}

void DeleteChar(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  const int r = session.Ed.CursorRow;
  session.Changed = true;
  for (int c = session.Ed.CursorCol; c <= w.Right - 1; ++c) session.Grid.At(r, c) = session.Grid.At(r, c + 1);
  session.Grid.At(r, w.Right) = ' ';
  std::string rest = RowSlice(session.Grid, r, session.Ed.CursorCol, kGridCols);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  rest.push_back(' ');
  session.Io.WriteAt(Place{session.Ed.CursorCol, r}, w.Text, rest);
  PlaceCursor(session);
}

void DeleteLine(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  session.Changed = true;
  for (int r = session.Ed.CursorRow; r <= w.Bottom - 1; ++r) {
    CopyRow(session.Grid, r, r + 1);
    RedrawWindowRow(session, r);
  }
  BlankWindowRow(session, w.Bottom);
  session.Ed.CursorCol = w.Left;
  PlaceCursor(session);
}

void InsertLine(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  session.Changed = true;
  for (int r = w.Bottom; r >= session.Ed.CursorRow + 1; --r) {
    CopyRow(session.Grid, r, r - 1);
    RedrawWindowRow(session, r);
  }
  BlankWindowRow(session, session.Ed.CursorRow);
  session.Ed.CursorCol = w.Left;
  PlaceCursor(session);
}

void AbortEdit(EditSession& session) {
  if (!session.Changed) session.Io.EndDoor(0);
  session.Io.ShowPromptLine(false, kAbortQuestion);
  // The answer is the next key typed, even one typed ahead: a line-mode
  // client sends Ctrl-A, the answer and the text after it together, and a
  // purge would leave the text's first letter to answer.
  const doorkit::DoorKey key = session.Io.GetKey();
  if (key.Is('N') || key.Is('n')) {
    session.Io.ShowPromptLine(false, kEditorStatusText);
    PlaceCursor(session);
    return;
  }
  session.Ed.Discarded = true;
  session.Io.EndDoor(0);
}

Status ReadIncludeLines(FileSystem& fs, const std::string& dos_path, int max_lines, std::vector<std::string>* lines) {
  lines->clear();
  // A shown file: a pipe, a device or a huge file named here would hang the
  // door or fill its memory while the caller waits.
  std::string bytes;
  Status st = ReadShownFile(fs, dos_path, &bytes);
  if (!st.ok()) return st;
  // Only the first 79 bytes of a line count.
  for (const TextLine& line : SplitTextLines(bytes)) {
    if (static_cast<int>(lines->size()) >= max_lines) break;
    lines->emplace_back(line.text.substr(0, static_cast<std::size_t>(kGridCols)));
  }
  return Status::Ok();
}

void IncludeFile(EditSession& session) {
  const EditWindow& w = session.Ed.Window;
  if (!session.Ed.Active) return;
  // The name is read with the sysop keys off, so an Alt-I in it does
  // not start another include.
  session.Io.SetSysopKeysOn(false);
  session.Ed.CursorRow = w.Top;
  session.Ed.CursorCol = w.Left;
  session.Io.ShowPromptLine(false, "File to include: ");
  doorkit::LineEditor editor;
  editor.max_length = kMaxIncludeName;
  // The name is the sysop's: bytes from the caller's line must not steer
  // which file of the board's machine goes into the bulletin.
  editor.sysop_only = true;
  editor.next_key = [&session] { return session.Io.GetKey(); };
  // The name is echoed to the caller too, in the prompt's colours.
  editor.show = [&session](char c) { session.Io.Write(kPromptColours, std::string_view(&c, 1)); };
  editor.erase = [&session] { session.Io.Backspace(' '); };
  const std::string name = editor.Read();
  // The name was typed in CP437; a UTF-8 machine spells its file names in
  // UTF-8.
  const std::string path = term::LocaleIsUtf8() ? term::Cp437ToUtf8(name) : name;
  std::vector<std::string> lines;
  if (name.empty() || !session.Files.Exists(path)) {
    session.Io.ShowPromptLine(true, "File: " + name + " does not exist!");
  } else if (!ReadIncludeLines(session.Files, path, w.Bottom - w.Top + 1, &lines).ok()) {
    // A file that cannot be read is the sysop's mistake, not the end of the
    // caller's bulletin: it is said on the prompt line and nothing goes in.
    session.Io.ShowPromptLine(true, "File: " + name + " cannot be included!");
  } else {
    const std::size_t width = static_cast<std::size_t>(w.Right - w.Left + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int r = w.Top + static_cast<int>(i);
      const std::string& l = lines[i];
      for (std::size_t j = 0; j < l.size() && j < width; ++j) session.Grid.At(r, w.Left + static_cast<int>(j)) = l[j];
      RedrawWindowRow(session, r);
    }
    session.Changed = true;
  }
  session.Io.ShowPromptLine(false, kEditorStatusText);
  MoveCursorTo(session, w.Left, w.Top);
  session.Io.SetSysopKeysOn(true);
}

// The tables as the key strings the door's hot-key tables were always
// written in: one byte, or the byte 0 and the scan code (Key::OfKeyString).
const EditorKeyTable& EditorUserKeys() {
  using namespace std::string_view_literals;
  using C = EditorCommand;
  static const EditorKeyTable keys = {
      {"\x01"sv, C::kAbort},        // Ctrl-A
      {"\x1A"sv, C::kSave},         // Ctrl-Z
      {"\0\x50"sv, C::kDown},       // 0, 80
      {"\0\x48"sv, C::kUp},         // 0, 72
      {"\0\x4B"sv, C::kLeft},       // 0, 75
      {"\0\x4D"sv, C::kRight},      // 0, 77
      {"\x08"sv, C::kEraseLeft},    // Backspace, Ctrl-H
      {"\0\x53"sv, C::kDeleteChar}, // Del: 0, 83
      {"\0\x47"sv, C::kHome},       // Home: 0, 71
      {"\x02"sv, C::kHome},         // Ctrl-B
      {"\0\x4F"sv, C::kEnd},        // End: 0, 79
      {"\x05"sv, C::kEnd},          // Ctrl-E
      {"\0\x49"sv, C::kPageUp},     // PgUp: 0, 73
      {"\x15"sv, C::kPageUp},       // Ctrl-U
      {"\0\x51"sv, C::kPageDown},   // PgDn: 0, 81
      {"\x04"sv, C::kPageDown},     // Ctrl-D
      {"\x19"sv, C::kDeleteLine},   // Ctrl-Y
      {"\x09"sv, C::kInsertLine},   // Tab, Ctrl-I
      {"\x0C"sv, C::kRedraw},       // Ctrl-L
  };
  return keys;
}

const EditorKeyTable& EditorSysopKeys() {
  using namespace std::string_view_literals;
  using C = EditorCommand;
  static const EditorKeyTable keys = {
      {"\0\x20"sv, C::kMinuteOff},  // Alt-D: 0, 32
      {"\0\x26"sv, C::kTwit},       // Alt-L: 0, 38
      {"\0\x23"sv, C::kHangUp},     // Alt-H: 0, 35
      {"\0\x17"sv, C::kInclude},    // Alt-I: 0, 23
      {"\0\x52"sv, C::kInsert},     // Ins: 0, 82
  };
  return keys;
}

bool EditorCommandOf(const doorkit::DoorKey& key, EditorCommand* command) {
  const EditorCommand* found = EditorUserKeys().Find(key.Key);
  if (found == nullptr) return false;
  *command = *found;
  return true;
}

SessionHandler EditorStepOf(EditorCommand command) {
  using C = EditorCommand;
  switch (command) {
    case C::kAbort: return &AbortEdit;
    case C::kDown: return &StepCursorDown;
    case C::kUp: return &StepCursorUp;
    case C::kLeft: return &StepCursorLeft;
    case C::kRight: return &StepCursorRight;
    case C::kEraseLeft: return &EraseLeft;
    case C::kDeleteChar: return &DeleteChar;
    case C::kHome: return &MoveCursorToRowStart;
    case C::kEnd: return &MoveCursorToRowEnd;
    case C::kPageUp: return &MoveCursorToTop;
    case C::kPageDown: return &MoveCursorToBottom;
    case C::kDeleteLine: return &DeleteLine;
    case C::kInsertLine: return &InsertLine;
    case C::kInclude: return &IncludeFile;
    case C::kSave:
    case C::kRedraw:
    case C::kMinuteOff:
    case C::kTwit:
    case C::kHangUp:
    case C::kInsert: return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The editor on the door kit.

namespace {

class KitEditorIo : public EditorIo {
 public:
  explicit KitEditorIo(DoorState& state) : state_(state), kit_(state.Kit) {}
  void GotoXY(Place at) override { kit_.DoorGotoXY(at); }
  void SetColor(Colours colours) override { kit_.DoorSetColor(colours); }
  void Write(Colours colours, std::string_view text) override { kit_.DoorWrite(colours, text); }
  void WriteAt(Place at, Colours colours, std::string_view text) override { door::WriteAt(kit_, at, colours, text); }
  void Backspace(char c) override { kit_.DoorBackspace(c); }
  void ShowPromptLine(bool wait, std::string_view text) override { door::ShowPromptLine(kit_, wait, text); }
  doorkit::DoorKey GetKey() override { return kit_.DoorGetKey(); }
  void SetSysopKeysOn(bool on) override { kit_.DoorSysopKeysOn = on; }
  void RunDoorCommand(EditorCommand command) override { RunEditorCommand(state_, command); }
  [[noreturn]] void EndDoor(int code) override { kit_.DoorEnd(code); }

 private:
  DoorState& state_;
  doorkit::DoorKit& kit_;
};

}  // namespace

void EditText(DoorState& state) {
  state.Editor.Window = EditWindowOf(state.Config);
  KitEditorIo io(state);
  EditSession session{io, state.Bulletin.TextGrid, state.Editor, state.BulletinChanged, state.Fs};
  StartEditing(session, state.EditMode);
  state.Editor.Started = state.Bulletin.TextGrid;
  if (OfferKeptText(state)) {
    RedrawWindow(session, true);
    state.BulletinChanged = true;
    state.Editor.Started = state.Bulletin.TextGrid;
    MoveCursorTo(session, state.Editor.Window.Left, state.Editor.Window.Top);
  }
  EditorLoop(session);
}

void RedrawWindow(EditSession& session, bool EditMode) {
  const EditWindow& w = session.Ed.Window;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    const std::string row = RowSlice(session.Grid, r, w.Left, w.Right);
    if (EditMode || row.find_first_not_of(' ') != std::string::npos) RedrawWindowRow(session, r);
  }
}

void RedrawDoorScreen(DoorState& state) {
  doorkit::DoorKit& kit = state.Kit;
  kit.DoorClearScreen();
  kit.DoorShowAnsiFile(HeaderTemplatePath(state));
  ShowHeader(state);
  KitEditorIo io(state);
  EditSession session{io, state.Bulletin.TextGrid, state.Editor, state.BulletinChanged, state.Fs};
  RedrawWindow(session, state.EditMode);
  ShowPromptLine(kit, false, kEditorStatusText);
  kit.DoorSetColor(state.Editor.Window.Text);
  PlaceCursor(session);
}

void RunEditorCommand(DoorState& state, EditorCommand command) {
  doorkit::DoorKit& kit = state.Kit;
  // A question inside a command is on the screen until it is answered.
  const bool was_waiting = state.Editor.Waiting;
  state.Editor.Waiting = false;
  if (const SessionHandler step = EditorStepOf(command)) {
    KitEditorIo io(state);
    EditSession session{io, state.Bulletin.TextGrid, state.Editor, state.BulletinChanged, state.Fs};
    step(session);
  } else if (command == EditorCommand::kSave) {
    if (const std::optional<doorkit::EndReason> end = SaveBulletin(state)) kit.DoorEndFor(*end);
  } else if (command == EditorCommand::kMinuteOff) {
    kit.DoorMinuteTick();
  } else if (command == EditorCommand::kTwit) {
    kit.DoorEndFor(TwitCurrentCaller(state));
  } else if (command == EditorCommand::kHangUp) {
    kit.DoorEnd(exit_code::kNormal);
  } else if (command == EditorCommand::kRedraw) {
    RedrawDoorScreen(state);
  }
  // kInsert does nothing: it is claimed only so that it is never typed.
  // Not reached when the command ended the program: DoorEnd unwinds
  // straight to DoorRun.
  state.Editor.Waiting = was_waiting;
}

}  // namespace tkw::door
