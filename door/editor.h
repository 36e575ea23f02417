// The full-screen bulletin editor: the 22 x 79 text grid of the working
// bulletin, shown and edited through the configured text window, in
// overwrite mode with a word wrap at the window's right edge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/fileio.h"
#include "doorkit/doorkit.h"
#include "term/key_table.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// The editor's view of the configured text window, made safe for the grid
// (TextWindow::Typing): no key can reach a cell outside the grid, whatever
// the configuration says.
using EditWindow = TypingArea;

// The window of the configuration's items 8 and 9, as the editor types in it.
inline EditWindow EditWindowOf(const ConfigRecord& cfg) { return TextWindowOf(cfg).Typing(); }

// What the editor keeps between keys. One of these lives in the door state
// for the whole run (the sysop's include key can be pressed before the
// editor has started).
struct EditorState {
  EditWindow Window;
  int CursorRow = 7;
  int CursorCol = 1;
  // Set once the editor has started. The include key does nothing before:
  // the header dialogue is on screen and a new bulletin's grid is blanked
  // when the editor starts, so an early include would only be lost.
  bool Active = false;
  // The editor's own key wait, no question of a command, is waiting: a
  // redraw for a window that grew back may come now.
  bool Waiting = false;
  // The text as the editor began with it (after a kept text was brought
  // back): a run that ends with other text, unsaved, keeps it.
  BulletinGrid Started;
  // The caller confirmed the abort: what they typed goes.
  bool Discarded = false;
};

enum class EditorCommand : std::uint8_t;  // below

// What the editor needs of the door kit and the screen routines. The door
// gives it the kit itself; tests give it a recording fake.
class EditorIo {
 public:
  virtual ~EditorIo() = default;
  virtual void GotoXY(Place at) = 0;                                   // DoorGotoXY
  virtual void SetColor(Colours colours) = 0;                          // DoorSetColor, no blink
  virtual void Write(Colours colours, std::string_view text) = 0;      // DoorWrite
  virtual void WriteAt(Place at, Colours colours, std::string_view text) = 0;  // the screen routine
  virtual void Backspace(char c) = 0;                           // DoorBackspace
  virtual void ShowPromptLine(bool wait, std::string_view text) = 0;
  // DoorGetKey: the next key the sysop's hot keys left, with its side. The
  // editor maps it to its commands itself (EditorKey).
  virtual doorkit::DoorKey GetKey() = 0;
  virtual void SetSysopKeysOn(bool on) = 0;
  // A command of the editor's keys that is the door's rather than the
  // editor's (EditorStepOf has no step for it): the save, the redraw.
  virtual void RunDoorCommand(EditorCommand command) = 0;
  // Ends the door through its exit routine.
  [[noreturn]] virtual void EndDoor(int code) = 0;
};

// One editing run: the grid being edited, the editor's state and the
// changed flag, all owned by the door state; the io it talks through.
struct EditSession {
  EditorIo& Io;
  BulletinGrid& Grid;
  EditorState& Ed;
  bool& Changed;
  FileSystem& Files;  // the include file is read through it
};

// The editor's logic on a session; the DoorState handlers below are thin
// wrappers around these.
void StartEditing(EditSession& session, bool EditMode);  // steps before the key loop
// One key that reached the editor: a key of EditorUserKeys runs its command,
// any other types its character or means nothing.
void EditorKey(EditSession& session, const doorkit::DoorKey& key);
[[noreturn]] void EditorLoop(EditSession& session);
void TypeChar(EditSession& session, char c);
void MoveCursorToNextRow(EditSession& session);
void StepCursorDown(EditSession& session);
void StepCursorUp(EditSession& session);
void StepCursorLeft(EditSession& session);
void StepCursorRight(EditSession& session);
void MoveCursorTo(EditSession& session, int col, int row);
void EraseLeft(EditSession& session);
void DeleteChar(EditSession& session);
void DeleteLine(EditSession& session);
void InsertLine(EditSession& session);
void AbortEdit(EditSession& session);
void IncludeFile(EditSession& session);
// The window's rows as the grid holds them: every row when an edited
// bulletin's text was drawn at the start, otherwise the rows with text
// (the others still show what the template drew there).
void RedrawWindow(EditSession& session, bool EditMode);

// Reads the first max_lines lines of a text file (CR LF or LF ends, Ctrl-Z
// ends the file), each cut to its first 79 characters. The file is read as
// a shown file (ReadShownFile): a regular file of bounded size.
Status ReadIncludeLines(FileSystem& fs, const std::string& dos_path, int max_lines, std::vector<std::string>* lines);

// What a key of the editor's two key tables does. The user table is the
// editor's own: its key loop maps each key it is given, from either side.
// The sysop table goes into the kit (FillSysopKeys, door/startup.h) and
// answers local keys in every key wait of the run.
enum class EditorCommand : std::uint8_t {
  // User keys.
  kAbort,       // Ctrl-A
  kSave,        // Ctrl-Z (SaveBulletin, door/save.h)
  kDown,
  kUp,
  kLeft,
  kRight,
  kEraseLeft,   // Backspace, Ctrl-H
  kDeleteChar,  // Del
  kHome,        // Home, Ctrl-B
  kEnd,         // End, Ctrl-E
  kPageUp,      // PgUp, Ctrl-U
  kPageDown,    // PgDn, Ctrl-D
  kDeleteLine,  // Ctrl-Y
  kInsertLine,  // Tab, Ctrl-I
  kRedraw,      // Ctrl-L: the whole screen drawn again
  // Sysop keys.
  kMinuteOff,   // Alt-D: one minute less for the caller
  kTwit,        // Alt-L: the caller goes on the twit list and out
  kHangUp,      // Alt-H: ends the run with code 0
  kInclude,     // Alt-I: a text file into the window
  kInsert,      // Ins: claimed so that it is never typed, does nothing
};

// The editor's user keys in table order (slots 1 to 19, Ctrl-L the last)
// and the sysop keys (slots 1 to 5). The first slot of a key wins.
using EditorKeyTable = term::KeyTable<EditorCommand>;
const EditorKeyTable& EditorUserKeys();
const EditorKeyTable& EditorSysopKeys();
// The command of EditorUserKeys a key is bound to; false for a key bound to
// none (it is typed, or means nothing).
bool EditorCommandOf(const doorkit::DoorKey& key, EditorCommand* command);

// The editing step of a command, or null for the commands that are the
// door's rather than the editor's (save, minute, twit, hang-up, Ins).
using SessionHandler = void (*)(EditSession&);
SessionHandler EditorStepOf(EditorCommand command);

// Shows the window (an edited bulletin's text whole, as the state's EditMode
// says) and runs the key loop. Never returns: the program ends
// when a command (Ctrl-Z, Ctrl-A, the sysop's Alt-H inside the key wait) or
// the kit (carrier, time, inactivity) calls DoorEnd; see DoorRun in
// doorkit/doorkit.h.
[[noreturn]] void EditText(DoorState& state);

// Carries out one command of the key tables on the door: the start-up binds
// every slot of the kit's sysop table to this, and the editor's loop hands
// it the commands that are the door's. A key read inside a command (the
// abort question, the save's message, the include name) is an answer, never
// a command: only the editor's loop maps keys to commands.
void RunEditorCommand(DoorState& state, EditorCommand command);

// The whole door screen drawn again as it stands in the editor: the
// template, the header as entered, the window's text, the status line.
// For a caller whose terminal lost rows (a window shrunk and grown back).
void RedrawDoorScreen(DoorState& state);

// The status text shown on the prompt line while editing.
inline constexpr const char kEditorStatusText[] =
    "Enter Text \xFE Ctrl: A-Abort \xB3 Z-Save \xB3 U/D=PgUp/PgDn \xB3 B/E=Home/End \xB3 Y-DelLine ";

}  // namespace tkw::door
