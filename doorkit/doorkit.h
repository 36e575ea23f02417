// The door kit: everything between the door program and its caller. It
// reads the BBS drop file, talks to the caller over the caller's line (a
// byte stream: standard input and output, or an inherited telnet socket),
// mirrors what it sends on the local console with the sysop's status bar on
// rows 24 and 25, hands out each key as an event (what it is and which side
// sent it), runs the sysop's local hot keys from inside its key wait, watches
// carrier, time left and inactivity, and ends the program with its own exit
// codes.
//
// DoorKit is the face of the operations the door calls; each concern lives
// in a room of its own beside it:
//   dropfile.h       the caller record and the drop files that fill it
//   caller_side.h    the caller's line, its key reader, its window
//   output.h         what goes to both sides, the colours and the cursor
//                    they show (caller_output.h, colours.h)
//   local_screen.h   the local console and its status bar (status_bar.h)
//   key_sources.h    the key wait's turn over the keyboard and the line
//   key_wait.h       the key handed out, the hot-key table, the clocks
//   utf8_probe.h     the question whether the caller's terminal is UTF-8
//   file_display.h   files shown as they stand, and paged
//   line_editor.h    the line input
//   inuse.h          the in-use marker
//   exit.h           the end of the run (end_reason.h)
// The kit itself only puts them together: its key wait runs the sysop's
// keys and the clocks over the key sources and ends the run when the
// caller is lost, which output never does by itself.
//
// Platform I/O sits behind the small interfaces of doorkit/platform.h; the
// real ones are in doorkit/real_platform.h, the fakes for tests in
// doorkit/fakes.h.
//
// Ending the program: DoorEnd(code) never returns. It runs DoorExitHook
// exactly once, flushes the output, restores the console and throws
// DoorProgramEnd{code}. The program's main (and in-process tests) run the
// door's flow through DoorRun, which catches it and returns the code. The
// sysop's hot-key handlers run nested inside DoorGetKey and may end the
// program from there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_codes.h"
#include "common/fileio.h"
#include "common/filesystem.h"
#include "common/places.h"
#include "doorkit/caller_output.h"
#include "doorkit/caller_side.h"
#include "doorkit/colours.h"
#include "doorkit/dropfile.h"
#include "doorkit/end_reason.h"
#include "doorkit/exit.h"
#include "doorkit/inuse.h"
#include "doorkit/key_sources.h"
#include "doorkit/key_wait.h"
#include "doorkit/local_screen.h"
#include "doorkit/output.h"
#include "doorkit/platform.h"
#include "term/cp437.h"
#include "term/key_reader.h"
#include "term/keys.h"

namespace tkw::doorkit {

// What a caller on standard input and output reads when the board's set-up
// ends the run and the reason cannot be shown to anyone but the system log.
inline constexpr std::string_view kOutOfOrderText = "This door is out of order just now; the sysop has been told.";
inline constexpr std::string_view kOutOfOrderLine = "\r\nThis door is out of order just now; the sysop has been told.\r\n";

class DoorKit {
 public:
  // Every file the kit reads (the drop file, shown files) goes through fs.
  DoorKit(DoorPlatform& platform, FileSystem& fs);
  ~DoorKit();
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;

  // ---- The caller ----
  // The one record of what is true about the caller, and the documented
  // fields as names of its fields: DoorSetCaller takes the record whole,
  // and what the run then changes (the minute ticks, a line that cannot
  // open, the ANSI question) changes it, so there is no second copy to go
  // stale.
 private:
  DoorCaller caller_ = LocalCaller();
  static DoorCaller LocalCaller() {
    DoorCaller c;
    c.LocalMode = true;
    return c;
  }

 public:
  std::string& DoorUserName = caller_.UserName;    // string[35]
  std::string& DoorSysopName = caller_.SysopName;  // string[35]
  std::string& DoorBaudText = caller_.BaudText;    // string[35], e.g. "0 BAUD,N,8,1"
  std::string& DoorLocation = caller_.Location;    // string[255]
  int16_t& DoorSecurity = caller_.Security;
  int16_t& DoorMinutesLeft = caller_.MinutesLeft;
  bool& DoorLocalMode = caller_.LocalMode;  // no caller's line: console only
  uint8_t& DoorAnsi = caller_.Ansi;         // 1 = the caller's terminal understands ANSI
  uint8_t& DoorComPort = caller_.ComPort;
  // The caller's node as the drop file names it ("" : not named).
  std::string& DoorNode = caller_.Node;
  std::string DoorProgramTitle;  // string[20], shown in the status bar
  // The caller's line is a TCP connection to this port on 127.0.0.1, which
  // the BBS listens on for the door (0: the line the drop file names). Set
  // before DoorReadDropFile; the drop file still tells who is calling.
  int DoorConnectPort = 0;
  // The caller's terminal speaks UTF-8: every PC character goes to the
  // caller as its Unicode form, and the characters the caller types come
  // in as their CP437 bytes (those CP437 lacks are dropped). Set from the
  // command line or by DoorProbeUtf8; the local console keeps its locale.
  // Off, the letters a UTF-8 terminal types through a BBS that converts
  // only the door's output are still taken as CP437's
  // (term::Utf8LettersToCp437).
  bool DoorCallerUtf8 = false;

  // ---- Switches ----
  // Output is always buffered and flushed before every key wait, and the
  // BBS's EXITINFO.BBS is never read: neither needs a switch.
  bool DoorStatusLineOn = false;  // the status bar on local rows 24-25
  bool DoorSysopKeysOn = false;   // DoorSysopKeys (local keyboard only)
  // The first key wait drops what the caller sent before it, so that
  // nothing typed before the program showed anything (the Enter that chose
  // the door from the BBS's menu) answers its first question.
  bool DoorDropEarlyKeys = false;
  // Set by a door started without local mode: its caller will be on
  // standard input and output once the drop file is read, so an end before
  // that treats a standard error on that terminal as the caller's too.
  bool DoorCallerExpected = false;
  std::string DoorInUseName;      // the in-use marker's name, at most 45
  // A second marker, held as the first is (""; none): the caller's own when
  // every node may be in the door at once, so that one caller on two nodes
  // is still told the door is busy.
  std::string DoorInUseCallerName;
  // DoorInUseName only marks this run's node: held by another running door
  // (a BBS whose drop files name one node for two callers), it keeps nobody
  // out; the caller's marker does that.
  bool DoorInUseNameMarksOnly = false;
  // The rows the door draws on for the caller (1-25): a caller's window
  // with fewer, or with fewer than 80 columns, is too small for it.
  int DoorWindowRows = kScreenRows;
  // Called from the key wait when the caller's window, too small before,
  // has grown back to 80 columns and DoorWindowRows: the screen may want
  // drawing again.
  std::function<void()> DoorWindowRestoredHook;
  // Called once, at every end of the program, with why it ends.
  std::function<void(const EndReason& end)> DoorExitHook;

  // The sysop's keys: answered in every key wait, so that they work on
  // every screen of the run (a question, a pause, the editor) without each
  // of them knowing; keys of the caller's line never match. The keys of a
  // screen itself are that screen's to map: the kit runs no table for them.
  DoorHotKeyTable DoorSysopKeys;

  // ---- Operations ----

  // Local mode on, ANSI off, port 0, node "1", the sysop's hot-key table, the
  // status bar and the in-use name cleared, no exit hook; opens the
  // program's terminal as the local console.
  void DoorInit();

  // Reads the drop file the path names (ReadDropFile) into the caller
  // record and opens the caller's line. Nothing when it was read;
  // otherwise the end the run must take, for the flow to end with
  // (DoorEndFor): code 6 when its directory cannot be entered, 5 when no
  // candidate is there, a failure with its run-time error number when it
  // cannot be read or is malformed. DoorDropFileName then names the file.
  [[nodiscard]] std::optional<EndReason> DoorReadDropFile(const std::string& drop_file_path);
  // The one way the caller record enters the kit: local mode, FIX mode and
  // DoorReadDropFile all come through here. With DoorConnectPort set the
  // caller is remote whatever the record says.
  void DoorSetCaller(const DoorCaller& caller);
  // The drop file as found on disk, or the one looked for when none was;
  // empty before DoorReadDropFile.
  const std::string& DoorDropFileName() const { return drop_file_name_; }

  // Opens the caller's line the drop file asked for: always true in local
  // mode; otherwise true when the line is open. When it is not, the run
  // goes on in local mode.
  bool DoorFossilPresent();

  // ESC "[" then "0;" b or b ";5", ";3" f ";4" k "m", to both sides, for an
  // ANSI caller only (the bytes of DoorColorSequence).
  void DoorSetColor(Colours colours);
  // The text (and CR LF) to the caller, unless local mode, and to the local
  // console. Colours are sent first only when they differ from the colours
  // DoorWrite and DoorWriteLn used last, or when the terminal no longer
  // shows those (after a DoorSetColor to other colours, or a file display).
  void DoorWrite(Colours colours, std::string_view text);
  void DoorWriteLn(Colours colours, std::string_view text);
  // CR LF to both sides; local rows 1-23 scroll, the status bar stays.
  void DoorNewLine();
  // To an ANSI caller ESC "[2J" ESC "[H" (a form feed clears only ANSI-BBS
  // terminals, and ESC "[2J" alone homes the cursor only there), to a
  // caller without ANSI 0x0C. Locally: with the status bar on, rows 1-23
  // blanked; otherwise ESC "[2J" ESC "[H".
  void DoorClearScreen();
  // ESC "[" row ";" column "H" to both sides, ANSI callers only; ignored
  // for a row above 25 or a column above 80. CR LF instead where that does
  // the same: to the start of the row below the cursor, when the kit's own
  // output since the last move says the cursor is there, the row is
  // within the console's scrolling rows (1-23) and the caller's window is
  // not known to be shorter.
  void DoorGotoXY(Place at);
  // One raw byte to the caller only.
  void DoorSendChar(uint8_t byte);
  // Backspace, the character, backspace, to both sides.
  void DoorBackspace(char c);
  // Discards what the caller has sent and the door has not read. Used only
  // where a question must not take keys typed ahead of it (the yes/no and
  // single-key questions, the press-a-key waits); everywhere else every key
  // is taken.
  void DoorPurgeInput();

  // Asks an ANSI caller's terminal whether it shows UTF-8: one character
  // from the start of the line, then a cursor position request; a UTF-8
  // terminal has moved one column, a PC terminal three. Waits at most
  // 500 ms for the answer, erases what it showed, and sets DoorCallerUtf8
  // (false when no answer came; an answer that comes later still sets it
  // for what is sent from then on). Nothing happens without a caller's
  // line or ANSI. Keys typed meanwhile are kept.
  bool DoorProbeUtf8();

  // Waits for one key from the local keyboard or the caller, runs the
  // sysop's hot keys (local keys only, while DoorSysopKeysOn), watches
  // carrier (code 1), minutes left (code 2) and inactivity (code 3). The
  // caller's terminal escape sequences decode as the local keyboard's do, so
  // a caller's cursor key is the same extended key; a caller's lone ESC,
  // unknown or cut-off sequence is no key at all. A caller's NUL and the
  // byte after it (an ANSI-BBS terminal's Doorway mode) are the extended
  // key of that scan code; a NUL alone is nothing. A caller's DEL is the
  // Delete key when the terminal is of the kind whose Backspace is 8 (its
  // name says so, or its first erase byte was 8), otherwise Backspace.
  // With DoorDropEarlyKeys the first wait of a run throws away what the
  // caller sent before it (the terminal's answers to the door's own checks
  // aside). Every key the sysop table does not claim is returned, with its
  // side.
  DoorKey DoorGetKey();
  // Line input ending at ENTER; echo 0 echoes the typed characters,
  // otherwise that character, in the colours the terminal shows. Backspace,
  // Ctrl-P and DEL delete the last character; every other control byte,
  // the bytes from 128 up that are no letters (term::IsCp437Letter: line
  // drawing, blocks, symbols) and local cursor keys (whose scan codes would
  // read as letters) are ignored; a bell answers a character beyond max_length
  // (0-255). Keys typed ahead are all taken in order, and what follows
  // ENTER stays for the next read. Ends with DoorNewLine.
  std::string DoorReadLine(char echo, bool upper_case, int max_length);
  // Shows the prompt, takes Y or N in either case, echoes it, erases prompt
  // and answer; returns 'Y' or 'N'.
  char DoorAskKey(std::string_view prompt, int fg);

  // Sends a text file to both sides line by line; when it cannot be opened
  // writes "Error :" <n> " File Not Found..." in yellow and returns.
  void DoorShowAnsiFile(const std::string& path);
  // The paging file display: text in the given colours, a More prompt in
  // prompt_fg on the same background after each screenful; the byte 0x01
  // waits for ENTER. A file that cannot be opened shows nothing.
  void DoorShowFile(const std::string& path, Colours text = {15, 0}, int prompt_fg = 14);

  // The in-use marker DoorInUseName, then DoorInUseCallerName when named.
  // True when another running door holds one (its text was shown, and this
  // run holds neither); false when the door is free, in which case this run
  // now owns the markers (created, or taken over from a run that died
  // without removing them). *busy says which; a marker that cannot be made
  // or looked at is the failure returned, for the flow to end with.
  [[nodiscard]] Status DoorCheckInUse(bool* busy);
  // Deletes the markers this run owns (if named and present).
  void DoorRemoveInUse();
  // One minute off DoorMinutesLeft; at zero ends with code 2.
  void DoorMinuteTick();

  // ---- Ending the program ----

  // Runs DoorExitHook once, flushes, restores the console, throws
  // DoorProgramEnd{code & 255}. Called again (from inside the hook) it
  // throws at once with the first code.
  [[noreturn]] void DoorEnd(int code);
  // A failed file operation: ends with its error number; the report line
  // (Status::Report) appears on the console after the exit hook's message.
  [[noreturn]] void DoorFail(const Status& status);
  // The end a lower routine handed back: DoorFail for a failure, DoorEnd
  // for an exit code.
  [[noreturn]] void DoorEndFor(const EndReason& end);
  bool DoorEnding() const { return exit_.ending(); }

  // ---- Local console only ----

  // One line on the local console (the exit routine's message), or on
  // standard error when there is no local console.
  void DoorWriteConsoleLine(std::string_view text);
  // The caller's window size when the line tells it; false otherwise.
  bool DoorCallerWindow(int* columns, int* rows) const;
  // Whether the caller's window is known and smaller than 80 columns by
  // DoorWindowRows; its size then in *columns and *rows.
  bool DoorCallerWindowTooSmall(int* columns, int* rows) const;
  // Clears the local line from the cursor to its end.
  void DoorLocalClearEol();
  // Bytes to the local console only; nothing without one.
  void DoorWriteLocal(std::string_view bytes);
  bool DoorHasConsole() const { return local_.console() != nullptr; }

  // Sends everything buffered. A line that will not take it is the caller
  // lost, which the next key wait (or the flow's end) ends the run for.
  void DoorFlush();

 private:
  friend struct DoorKitTestPeer;
  // The platform's clock as the key readers read it.
  class ReaderClock : public term::MonotonicClock {
   public:
    explicit ReaderClock(Clock& clock) : clock_(clock) {}
    int64_t NowMs() const override { return clock_.MonotonicMs(); }

   private:
    Clock& clock_;
  };

  // A caller is on a line that is still there: not local mode, not hung up.
  bool CallerOnLine() const { return side_.OnLine(DoorLocalMode); }
  // The caller has gone: a hang-up signal came, or the line's carrier went
  // (found by a read, or by a write it would not take).
  bool CallerLost() { return platform_.HangupPending() || side_.Gone(); }
  // Every wait and the flow's end ask this: output never ends the run, so
  // that whatever the flow was doing (a save) is done whole first.
  void EndIfCallerLost();
  // Whether standard error is the terminal the caller is on, or will be.
  bool StderrIsTheCallers();
  void DrawStatusBar(bool force);
  DoorKey WaitRawKey();
  void MinuteChanged();
  void Pause(int ms);
  void OpenLine();
  void KeepConsoleOnlyIfTerminal();
  void RestoreConsole();
  // The one end: the hook, then the report line (a failure's own, or the
  // given one beside an exit code), the console restored, the throw.
  [[noreturn]] void EndWith(EndReason reason, std::string report);
  friend int DoorRun(DoorKit& kit, const std::function<void()>& flow);

  DoorPlatform& platform_;
  FileSystem& fs_;
  LocalScreen local_;
  bool line_looked_for_ = false;     // OpenLine ran: the terminal's part is settled
  std::string drop_file_name_;

  ReaderClock reader_clock_;
  CallerSide side_;
  DoorOutput out_;
  KeySources keys_;
  bool early_keys_dropped_ = false;     // the first key wait has begun

  KeyWaitClocks clocks_;

  // The markers this run may hold: DoorInUseName's, DoorInUseCallerName's.
  InUseMarker inuse_[2];

  DoorExitProcedure exit_;
  bool restored_ = false;
};

// Runs the door's flow with the kit's exit procedure around it: returns the
// exit code of DoorEnd (0 when the flow returns; a C++ exception that
// escapes ends through the exit hook with a report and code 255).
int DoorRun(DoorKit& kit, const std::function<void()>& flow);

}  // namespace tkw::doorkit
