#include "doorkit/doorkit.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/ansi.h"
#include "common/text.h"
#include "common/filesystem.h"
#include "doorkit/line_editor.h"
#include "term/keys.h"
#include "term/utf8_check.h"

namespace tkw::doorkit {
namespace {

constexpr int kWaitSliceMs = 100;   // the key wait wakes at least this often
constexpr int kEscTimeoutMs = 50;   // a lone ESC after this long is the key 27
constexpr int kPagingRows = 22;     // file display: rows before the More prompt
// The console's rows that scroll under the status bar. A line feed below
// the last of them would scroll where a cursor move would not.
constexpr int kScrollingRows = 23;

// Where the cursor is after text written from `at`: known only for plain
// ASCII that stays on the row (other bytes may be controls, or take no
// column on an 8-bit terminal that reads them as C1 controls).
std::optional<Place> AfterText(std::optional<Place> at, std::string_view text) {
  if (!at) return std::nullopt;
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  if (at->column + static_cast<int>(text.size()) > kScreenColumns) return std::nullopt;
  return Place{at->column + static_cast<int>(text.size()), at->row};
}

}  // namespace

DoorKit::DoorKit(DoorPlatform& platform, FileSystem& fs)
    : platform_(platform),
      fs_(fs),
      reader_clock_(platform.GetClock()),
      local_keys_(&reader_clock_, term::DecodeOptions{.nul_key = true}, kEscTimeoutMs),
      side_(&reader_clock_) {
  clocks_.Start(platform_.GetClock().Minute());
}

DoorKit::~DoorKit() {
  // Every end passes through DoorEnd, which has restored the console; this
  // only matters when a kit is dropped without ending (a test).
  if (!restored_) {
    local_.Flush();
    RestoreConsole();
  }
}

void DoorKit::DoorInit() {
  DoorConnectPort = 0;
  caller_ = LocalCaller();
  DoorSysopKeys = {};
  DoorSysopKeysOn = false;
  DoorDropEarlyKeys = false;
  DoorCallerExpected = false;
  DoorStatusLineOn = false;
  DoorInUseName.clear();
  DoorInUseCallerName.clear();
  DoorInUseNameMarksOnly = false;
  DoorExitHook = nullptr;
  side_.Forget();
  line_looked_for_ = false;
  local_.Open(platform_.TerminalConsole());
  console_keys_open_ = true;
  clocks_.Start(platform_.GetClock().Minute());
  colours_.Reset();
  early_keys_dropped_ = false;
}

// ---- Output ----

void DoorKit::SendCaller(std::string_view bytes) {
  // Any byte may move the cursor; only those who know how say where to.
  cursor_.reset();
  if (DoorLocalMode || !side_.line()) return;
  if (caller_out_.Add(bytes)) DoorFlush();
}

void DoorKit::SendLocal(std::string_view bytes) {
  cursor_.reset();
  if (local_.Add(bytes)) DoorFlush();
}

void DoorKit::SendBoth(std::string_view bytes) {
  SendLocal(bytes);
  SendCaller(bytes);
}

void DoorKit::CheckSignals() {
  if (!exit_.ending() && platform_.HangupPending()) DoorEnd(exit_code::kCarrierLost);
}

void DoorKit::DoorFlush() {
  CheckSignals();
  local_.Flush();
  if (!caller_out_.empty()) {
    if (side_.dead() || platform_.HangupPending()) {
      caller_out_.Drop();
      return;
    }
    if (!caller_out_.SendOver(side_.line(), DoorCallerUtf8)) {
      side_.MarkDead();
      if (side_.line() && !exit_.ending()) DoorEnd(exit_code::kCarrierLost);
    }
  }
}

void DoorKit::DoorSetColor(Colours colours) {
  if (!DoorAnsi) return;
  const std::string seq = DoorColorSequence(colours);
  const std::optional<Place> cursor = cursor_;
  SendBoth(seq);
  cursor_ = cursor;  // colours move no cursor
  colours_.Shown(seq);
}

void DoorKit::WriteText(Colours colours, std::string_view text) {
  const std::optional<Place> cursor = cursor_;
  if (const std::string seq = colours_.BeforeText(colours, DoorAnsi); !seq.empty()) SendBoth(seq);
  SendBoth(text);
  cursor_ = AfterText(cursor, text);
}

void DoorKit::DoorWrite(Colours colours, std::string_view text) { WriteText(colours, text); }

void DoorKit::DoorWriteLn(Colours colours, std::string_view text) {
  WriteText(colours, text);
  DoorNewLine();
}

void DoorKit::DoorNewLine() {
  // The console's scroll region is rows 1-23 once the status bar is up, so
  // a line end on row 23 scrolls only those.
  SendBoth("\r\n");
}

void DoorKit::DoorClearScreen() {
  // A form feed clears and homes on ANSI-BBS terminals only; xterm and its
  // kind take it for a line feed, and their ESC [2J leaves the cursor where
  // it was. An ANSI caller gets the clear and the home, which both kinds
  // act on alike.
  const std::string_view caller_clear = DoorAnsi ? "\x1b[2J\x1b[H" : "\x0c";
  if (DoorStatusLineOn) {
    SendCaller(caller_clear);
    std::string blank;
    for (int row = 1; row <= 23; ++row) blank += AnsiGotoXY(Place{1, row}) + "\x1b[2K";
    blank += "\x1b[1;1H";
    SendLocal(blank);
    return;
  }
  SendCaller(caller_clear);
  // The local terminal does not home the cursor on a clear as the PC's
  // ANSI driver did, and has no use for a form feed.
  SendLocal("\x1b[2J\x1b[H");
}

void DoorKit::DoorGotoXY(Place at) {
  if (!DoorAnsi) return;
  if (at.row < 0 || at.column < 0 || at.row > kScreenRows || at.column > kScreenColumns) return;
  // The start of the next row is CR LF, a third of the bytes of the move
  // (every ENTER in the editor, every line of a paste), where both do the
  // same: the cursor known to be on the row above, and the line feed
  // scrolling nothing, neither under the console's status bar nor at the
  // bottom of a caller's window smaller than the screen.
  const bool next_row_start = cursor_ && at.column == 1 && at.row == cursor_->row + 1 && at.row <= kScrollingRows &&
                              (side_.rows() == 0 || at.row <= side_.rows());
  SendBoth(next_row_start ? std::string("\r\n") : AnsiGotoXY(at));
  // Row or column 0 is the first.
  cursor_ = Place{std::max(at.column, 1), std::max(at.row, 1)};
}

void DoorKit::DoorSendChar(uint8_t byte) { SendCaller(std::string(1, static_cast<char>(byte))); }

void DoorKit::DoorBackspace(char c) {
  const char bytes[3] = {'\b', c, '\b'};
  SendBoth(std::string_view(bytes, 3));
}

void DoorKit::DoorPurgeInput() {
  side_.Purge(DoorLocalMode);
}

bool DoorKit::StderrIsTheCallers() {
  // Before the drop file is read the terminal shows as the console, yet a
  // door started for a caller is on the caller's screen there already.
  const bool caller_on_stdio = side_.is_stdio() || (!line_looked_for_ && DoorCallerExpected);
  return caller_on_stdio && platform_.StderrIsStdioTerminal();
}

void DoorKit::DoorWriteConsoleLine(std::string_view text) {
  if (StderrIsTheCallers()) {
    // A BBS that runs the door on a pseudo-terminal gives it that terminal
    // as standard error too: the line would land on the caller's screen,
    // in the console's character set. The system log keeps it for the
    // sysop instead.
    platform_.WriteSystemLog(exit_.ending() && exit_.board_fault(), text);
  } else if (local_.console()) {
    SendLocal(text);
    SendLocal("\r\n");
    // The end's lines are for the sysop to read after the door is gone.
    if (exit_.ending()) local_.console()->KeepAfterRestore(text);
  } else {
    platform_.WriteError(std::string(text) + "\n");
  }
}

void DoorKit::DoorLocalClearEol() { SendLocal("\x1b[K"); }

void DoorKit::DoorWriteLocal(std::string_view bytes) { SendLocal(bytes); }

bool DoorKit::DoorCallerWindow(int* columns, int* rows) const {
  return side_.Window(DoorLocalMode, columns, rows);
}

bool DoorKit::DoorCallerWindowTooSmall(int* columns, int* rows) const {
  return DoorCallerWindow(columns, rows) && WindowTooSmall(*columns, *rows, DoorWindowRows);
}

void DoorKit::DrawStatusBar(bool force) {
  if (!local_.console() || !DoorStatusLineOn) return;
  const std::string bar = local_.bar().Draw(caller_, DoorProgramTitle, force);
  if (!bar.empty()) SendLocal(bar);
}

void DoorKit::RestoreConsole() {
  if (restored_) return;
  restored_ = true;
  local_.Restore();
  if (side_.line()) side_.line()->Restore();
}

// ---- Drop file and line ----

std::optional<EndReason> DoorKit::DoorReadDropFile(const std::string& drop_file_path) {
  DoorCaller data;
  if (auto end = ReadDropFile(fs_, drop_file_path, &data, &drop_file_name_)) return end;
  DoorSetCaller(data);
  if (!DoorLocalMode) OpenLine();
  DrawStatusBar(true);
  return std::nullopt;
}

void DoorKit::DoorSetCaller(const DoorCaller& caller) {
  caller_ = caller;
  caller_.LocalMode = caller.LocalMode && DoorConnectPort <= 0;
}

void DoorKit::KeepConsoleOnlyIfTerminal() {
  // The caller is on a socket; the terminal, if the door has one, stays the
  // sysop's console.
  if (!platform_.StdinIsTerminal()) {
    DoorFlush();
    local_.Close();
  }
}

void DoorKit::OpenLine() {
  if (side_.line()) return;
  line_looked_for_ = true;
  if (DoorConnectPort > 0) {
    std::string why;
    side_.Attach(platform_.ConnectLine(DoorConnectPort, &why), false);
    if (!side_.line()) {
      // Nobody is there to call: as lost as a caller who hung up.
      EndWith(EndReason{exit_code::kCarrierLost, Status::Ok()},
              "No connection to 127.0.0.1 port " + std::to_string(DoorConnectPort) + ": " + why);
    }
    KeepConsoleOnlyIfTerminal();
    return;
  }
  if (caller_.SocketHandle >= 0) {
    side_.Attach(platform_.SocketLine(caller_.SocketHandle), false);
    if (side_.line()) {
      KeepConsoleOnlyIfTerminal();
      return;
    }
  }
  // Standard input and output are the caller's: no local console. When
  // they cannot carry a caller the terminal stays the sysop's, so the
  // warning that the run goes on locally can be read there.
  CallerLine* stdio = platform_.StdioLine();
  if (!stdio) return;
  // The terminal was never the sysop's: what was kept for a local screen
  // (the blanking of rows 1-23 before the drop file was read) is not the
  // caller's to see.
  local_.Close();
  side_.Attach(stdio, true);
}

bool DoorKit::DoorFossilPresent() {
  if (DoorLocalMode) return true;
  OpenLine();
  if (side_.line()) return true;
  DoorLocalMode = true;
  return false;
}

// ---- Input ----

bool DoorKit::TakeKey(DoorKey* key) {
  term::KeyEvent event;
  while (local_keys_.Next(&event)) {
    // A mouse report or a terminal's answer is no key.
    if (!event.key().none()) {
      *key = DoorKey{event.key(), /*Local=*/true};
      return true;
    }
  }
  // The caller's terminal sends its keys as the local one does, so the same
  // decoder reads them (DEL, the Backspace key of most clients, arrives as
  // 8). An ESC and a letter is no Alt key from there: the letter is typed.
  // Unknown and cut-off sequences are dropped, so no escape sequence a
  // caller types reaches a bulletin and with it every other caller's
  // screen; a lone ESC is the Esc key.
  return side_.TakeKey(key, &DoorCallerUtf8);
}

void DoorKit::ReadCallerLine() {
  if (!side_.Read()) DoorEnd(exit_code::kCarrierLost);
}

void DoorKit::DropEarlyCallerKeys() {
  early_keys_dropped_ = true;
  if (!CallerOnLine()) return;
  // The door has shown nothing to answer yet: a key that came before is
  // one meant for the BBS (the Enter that chose the door) or typed blind.
  // The terminal's answers to the door's own questions are no keys and are
  // taken as ever; a sequence not yet whole may be one and stays.
  ReadCallerLine();
  DoorKey dropped;
  while (side_.TakeKey(&dropped, &DoorCallerUtf8)) {
  }
}

void DoorKit::MinuteChanged() {
  DoorMinuteTick();
  const KeyWaitClocks::Idle idle = clocks_.IdleMinute();
  if (idle == KeyWaitClocks::Idle::kWarn) {
    SendBoth("\a");
    DoorFlush();
  } else if (idle == KeyWaitClocks::Idle::kLimit) {
    SendBoth("\a\a\a");
    Pause(1000);
    DoorEnd(exit_code::kInactivity);
  }
}

void DoorKit::Pause(int ms) {
  DoorFlush();
  Clock& clock = platform_.GetClock();
  const int64_t until = clock.MonotonicMs() + ms;
  for (int64_t now = clock.MonotonicMs(); now < until; now = clock.MonotonicMs()) {
    platform_.Wait(nullptr, nullptr, static_cast<int>(std::min<int64_t>(kWaitSliceMs, until - now)));
    CheckSignals();
  }
}

DoorKey DoorKit::WaitRawKey() {
  Clock& clock = platform_.GetClock();
  for (;;) {
    CheckSignals();
    side_.SetUtf8(DoorCallerUtf8);
    DoorKey key;
    if (TakeKey(&key)) return key;
    // Neither a caller's line nor a keyboard: no key can ever come, which is
    // a lost caller, not five minutes of waiting for the inactivity limit.
    if (!CallerOnLine() && (!local_.console() || !console_keys_open_)) {
      DoorEnd(exit_code::kCarrierLost);
    }
    std::string bytes;
    if (local_.console() && console_keys_open_) {
      if (!local_.console()->ReadKeys(&bytes)) {
        console_keys_open_ = false;
        // With no caller's line the keyboard is the only way in: losing it
        // is losing the caller.
        if (DoorLocalMode || !side_.line()) DoorEnd(exit_code::kCarrierLost);
      }
      local_keys_.set_utf8(local_.console()->KeysUtf8());
      local_keys_.Feed(bytes);
      bytes.clear();
    }
    if (CallerOnLine()) ReadCallerLine();
    if (side_.WatchWindow(DoorLocalMode, DoorWindowRows) && DoorWindowRestoredHook) {
      const std::function<void()> hook = DoorWindowRestoredHook;
      hook();
    }
    if (TakeKey(&key)) return key;

    if (clocks_.MinutePassed(clock.Minute())) MinuteChanged();
    int timeout = kWaitSliceMs;
    for (const int left : {local_keys_.MillisToEscTimeout(), side_.MillisToEscTimeout()}) {
      if (left >= 0) timeout = std::min(timeout, left);
    }
    DrawStatusBar(false);
    DoorFlush();
    platform_.Wait(DoorLocalMode ? nullptr : side_.line(), console_keys_open_ ? local_.console() : nullptr, timeout);
  }
}

bool DoorKit::DoorProbeUtf8() {
  if (!CallerOnLine() || !DoorAnsi) return DoorCallerUtf8;
  DoorFlush();
  // The request goes out as raw bytes: U+00E9 in UTF-8 is two of them.
  DoorCallerUtf8 = false;
  SendCaller(term::kUtf8CheckRequest);
  DoorFlush();
  Clock& clock = platform_.GetClock();
  const int64_t until = clock.MonotonicMs() + kProbeWaitMs;
  // What the caller types meanwhile is held by the reader and decoded once
  // the character set is known.
  side_.AwaitProbeAnswer();
  bool utf8 = false;
  bool answered = false;
  for (;;) {
    CheckSignals();
    ReadCallerLine();
    answered = side_.TakeProbeAnswer(&utf8);
    const int64_t now = clock.MonotonicMs();
    if (answered || now >= until) break;
    platform_.Wait(side_.line(), nullptr, static_cast<int>(std::min<int64_t>(kWaitSliceMs, until - now)));
  }
  DoorCallerUtf8 = answered && utf8;
  side_.SetUtf8(DoorCallerUtf8);
  SendCaller(term::kUtf8CheckErase);
  return DoorCallerUtf8;
}

DoorKey DoorKit::DoorGetKey() {
  if (DoorDropEarlyKeys && !early_keys_dropped_) DropEarlyCallerKeys();
  for (;;) {
    DrawStatusBar(false);
    DoorFlush();
    const DoorKey key = WaitRawKey();
    clocks_.KeyCame();
    if (key.Local && DoorSysopKeysOn) {
      if (const DoorHotKey* hot = FindHotKey(DoorSysopKeys, key.Key)) {
        // A copy: the handler may refill the very table it came from.
        const std::function<void()> handler = hot->Handler;
        if (handler) handler();
        continue;
      }
    }
    return key;
  }
}

std::string DoorKit::DoorReadLine(char echo, bool upper_case, int max_length) {
  LineEditor editor;
  editor.max_length = static_cast<size_t>(std::clamp(max_length, 0, 255));
  editor.echo = echo;
  editor.upper_case = upper_case;
  editor.erase_keys = {term::Key::Char(8), term::Key::Char(0x10), term::Key::Char(0x7F)};  // Backspace, Ctrl-P, DEL
  editor.next_key = [this] { return DoorGetKey(); };
  // The echo goes out in whatever colours the terminal shows: the field's.
  editor.show = [this](char c) { SendBoth(std::string_view(&c, 1)); };
  editor.erase = [this] { DoorBackspace(' '); };
  editor.bell = [this] { SendBoth("\a"); };
  const std::string line = editor.Read();
  DoorNewLine();
  return line;
}

char DoorKit::DoorAskKey(std::string_view prompt, int fg) {
  DoorWrite(Colours{fg, 0}, prompt);
  char answer = 0;
  while (answer == 0) {
    const DoorKey key = DoorGetKey();
    if (key.Key.extended()) continue;
    const char up = UpperAscii(static_cast<char>(key.Key.code()));
    if (up == 'Y' || up == 'N') answer = up;
  }
  SendBoth(std::string(1, answer));
  // Backspaces reach the start of the prompt on any terminal, ANSI or not.
  const size_t n = prompt.size() + 1;
  SendBoth(std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
  return answer;
}

void DoorKit::DoorMinuteTick() {
  if (DoorMinutesLeft > INT16_MIN) --DoorMinutesLeft;
  DrawStatusBar(false);
  if (DoorMinutesLeft <= 0) DoorEnd(exit_code::kTimeLimit);
}

// ---- Files ----

void DoorKit::DoorShowAnsiFile(const std::string& path) {
  // A shown file: a pipe or device named here would hold the node (and its
  // in-use marker) for ever, a huge file the door's memory.
  std::string bytes;
  const Status status = ReadShownFile(fs_, path, &bytes);
  if (!status.ok()) {
    DoorWriteLn(kYellowOnBlack, "Error :" + std::to_string(status.code()) + " File Not Found...");
    return;
  }
  for (const TextLine& line : SplitTextLines(bytes)) {
    SendBoth(line.text);
    if (line.ended) SendBoth("\r\n");
  }
  // The file may have set colours and drawn over the status bar.
  colours_.ForgetShown();
  local_.bar().Forget();
}

void DoorKit::DoorShowFile(const std::string& path, Colours text, int prompt_fg) {
  std::string bytes;
  if (!ReadShownFile(fs_, path, &bytes).ok()) return;
  const std::vector<TextLine> lines = SplitTextLines(bytes);
  int rows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i].text;
    size_t start = 0;
    for (;;) {
      const size_t wait = line.find('\x01', start);
      const std::string_view part = line.substr(start, wait == std::string_view::npos ? std::string_view::npos : wait - start);
      if (!part.empty()) DoorWrite(text, part);
      if (wait == std::string_view::npos) break;
      // The display code 0x01: the caller has read this far; wait for ENTER.
      while (DoorGetKey().Key.code() != 13) {
      }
      rows = 0;
      start = wait + 1;
    }
    if (!lines[i].ended) break;
    DoorNewLine();
    if (++rows >= kPagingRows && i + 1 < lines.size()) {
      static constexpr std::string_view kMore = "More (Y/n)? ";
      DoorWrite(Colours{prompt_fg, text.bg}, kMore);
      DoorKey key;
      do {
        key = DoorGetKey();
      } while (key.Key.extended());
      const uint8_t c = key.Key.code();
      const size_t n = kMore.size();
      SendBoth(std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
      if (UpperAscii(static_cast<char>(c)) == 'N') break;
      rows = 0;
    }
  }
  colours_.ForgetShown();
  local_.bar().Forget();
}

// ---- The in-use markers ----

Status DoorKit::DoorCheckInUse(bool* busy) {
  *busy = false;
  const std::string text = DoorProgramTitle + " is currently being played by " + DoorUserName +
                           " on another node.\r\n \r\nPlease Try Again Later...\r\n \r\n"
                           "Hit RETURN to continue :\x01\r\n";
  const std::string* names[] = {&DoorInUseName, &DoorInUseCallerName};
  for (int i = 0; i < 2; ++i) {
    if (names[i]->empty()) continue;
    bool held = false;
    if (const Status status = inuse_[i].Take(*names[i], text, &held); !status.ok()) return status;
    if (held) {
      if (i == 0 && DoorInUseNameMarksOnly) continue;
      // Busy: the marker already taken goes again, and the caller sees
      // the one that keeps them out.
      DoorRemoveInUse();
      DoorShowFile(*names[i], kWhiteOnBlack, 14);
      *busy = true;
      return Status::Ok();
    }
  }
  return Status::Ok();
}

void DoorKit::DoorRemoveInUse() {
  for (InUseMarker& marker : inuse_) marker.Release();
}

// ---- Ending ----

void DoorKit::EndWith(EndReason reason, std::string report) {
  if (!exit_.Begin(reason)) throw DoorProgramEnd{exit_.code()};
  if (!reason.failure.ok()) report = reason.failure.Report();
  DoorFlush();
  DoorExitProcedure::RunHook(DoorExitHook, reason, &report);
  if (report.empty() && exit_.code() == exit_code::kCarrierLost && DoorConnectPort > 0 && side_.line() && side_.dead()) {
    // The BBS ended the connection it opened for the door (its caller left):
    // the sysop's log should say which end went.
    report = "Connection to 127.0.0.1 port " + std::to_string(DoorConnectPort) + " closed";
  }
  if (!report.empty()) DoorWriteConsoleLine(report);
  if (exit_.board_fault() && StderrIsTheCallers()) {
    // The reason went to the system log; the caller, who would otherwise
    // see a cleared screen and be dropped, is told in one plain line (on
    // standard error, that same terminal, before the line was chosen).
    if (side_.is_stdio()) {
      SendCaller(kOutOfOrderLine);
    } else if (local_.console()) {
      // Left on the terminal when its screen is put back.
      SendLocal(kOutOfOrderLine);
      local_.console()->KeepAfterRestore(kOutOfOrderText);
    } else {
      platform_.WriteError(kOutOfOrderLine);
    }
  }
  DoorFlush();
  RestoreConsole();
  // The program's one way out. Everything an end needs is done by now, so
  // the exception only unwinds whatever the flow was in (a hot-key handler
  // nested in DoorGetKey, the editor's key loop that never returns) up to
  // DoorRun, which turns it into the exit code.
  throw DoorProgramEnd{exit_.code()};
}

void DoorKit::DoorEnd(int code) { EndWith(EndReason::WithCode(code), {}); }

void DoorKit::DoorFail(const Status& status) {
  // A wait that a hang-up cut short (for a lock, an open) fails with it:
  // the caller is gone, and that is why the run ends.
  if (!exit_.ending() && platform_.HangupPending()) DoorEnd(exit_code::kCarrierLost);
  EndWith(EndReason::Failed(status), {});
}

void DoorKit::DoorEndFor(const EndReason& end) {
  if (!end.failure.ok()) DoorFail(end.failure);
  DoorEnd(end.code);
}

int DoorRun(DoorKit& kit, const std::function<void()>& flow) {
  try {
    try {
      flow();
      kit.DoorEnd(exit_code::kNormal);
    } catch (const DoorProgramEnd&) {
      throw;
    } catch (const std::exception& e) {
      kit.DoorFail(Status::Error(exit_code::kMachineFailure, "", e.what()));
    } catch (...) {
      kit.DoorFail(Status::Error(exit_code::kMachineFailure, "", "unexpected failure"));
    }
  } catch (const DoorProgramEnd& end) {
    // Every end of the run arrives here, thrown by EndWith.
    return end.code;
  }
  return exit_code::kMachineFailure;  // not reached: every path above throws DoorProgramEnd
}

}  // namespace tkw::doorkit
