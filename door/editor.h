// The full-screen bulletin editor: the 22 x 79 text grid of the working
// bulletin, shown and edited through the configured text window, in
// overwrite mode with a word wrap at the window's right edge.
#pragma once

#include <cstdint>

namespace tkw::door {

struct DoorState;  // door/door.h

// The editor's view of the configured text window, made safe for the grid:
// 1 <= Top <= Bottom <= 22 and 1 <= Left < Right <= 79 always hold, whatever
// the configuration says, so no key can reach a cell outside the grid.
// Typing columns are Left .. Right - 1; Right takes wrapped and included
// characters.
struct EditWindow {
  int Left = 1;
  int Top = 7;
  int Right = 79;
  int Bottom = 19;
  std::uint8_t Fg = 11;  // text colours (item 8)
  std::uint8_t Bg = 0;
};

// Clamps raw window corners into the grid: the top-left corner to rows 1-22
// and columns 1-78, the bottom-right corner to at least one row below or on
// the top and at least one column right of the left edge, at most 22 / 79.
EditWindow ClampEditWindow(int left, int top, int right, int bottom, std::uint8_t fg,
                           std::uint8_t bg);

// What the editor keeps between keys. One of these lives in the door state
// for the whole run (the sysop's include key can be pressed before the
// editor has started).
struct EditorState {
  EditWindow Window;
  int CursorRow = 7;
  int CursorCol = 1;
};

// Shows the window, switches the user keys on and runs the key loop. Never
// returns: the door ends from inside a key handler or through the kit.
[[noreturn]] void EditText(DoorState& state, bool EditMode);

// Key handlers of the two hot-key tables. The start-up fills the tables with
// these (each wrapped so it takes no arguments).
void AbortEdit(DoorState& state);    // Ctrl-A
void CursorDown(DoorState& state);   // Down
void CursorUp(DoorState& state);     // Up
void CursorLeft(DoorState& state);   // Left
void CursorRight(DoorState& state);  // Right
void EraseLeft(DoorState& state);    // Backspace, Ctrl-H
void DeleteChar(DoorState& state);   // Del
void CursorHome(DoorState& state);   // Home, Ctrl-B
void CursorEnd(DoorState& state);    // End, Ctrl-E
void CursorPageUp(DoorState& state);    // PgUp, Ctrl-U
void CursorPageDown(DoorState& state);  // PgDn, Ctrl-D
void DeleteLine(DoorState& state);   // Ctrl-Y
void InsertLine(DoorState& state);   // Tab, Ctrl-I
void IncludeFile(DoorState& state);  // Alt-I, sysop key
// SaveBulletin (Ctrl-Z) is in door/save.h.

// The status text shown on the prompt line while editing.
inline constexpr const char kEditorStatusText[] =
    "Enter Text \xFE Ctrl: A-Abort \xB3 Z-Save \xB3 U/D=PgUp/PgDn \xB3 B/E=Home/End \xB3 Y-DelLine ";

}  // namespace tkw::door
