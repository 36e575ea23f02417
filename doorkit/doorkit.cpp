#include "doorkit/doorkit.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/text.h"
#include "common/filesystem.h"
#include "doorkit/file_display.h"
#include "doorkit/line_editor.h"
#include "doorkit/utf8_probe.h"

namespace tkw::doorkit {
namespace {

constexpr int kWaitSliceMs = 100;  // a pause looks for a hang-up at least this often

}  // namespace

DoorKit::DoorKit(DoorPlatform& platform, FileSystem& fs)
    : platform_(platform),
      fs_(fs),
      reader_clock_(platform.GetClock()),
      side_(&reader_clock_),
      out_(platform, local_, side_, caller_, DoorCallerUtf8),
      keys_(platform, &reader_clock_, local_, side_) {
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
  keys_.Reset();
  clocks_.Start(platform_.GetClock().Minute());
  out_.Reset();
  early_keys_dropped_ = false;
}

// ---- Output ----

void DoorKit::DoorFlush() { out_.Flush(); }

void DoorKit::EndIfCallerLost() {
  if (!exit_.ending() && CallerLost()) DoorEnd(exit_code::kCarrierLost);
}

void DoorKit::DoorSetColor(Colours colours) { out_.SetColor(colours); }

void DoorKit::DoorWrite(Colours colours, std::string_view text) { out_.Text(colours, text); }

void DoorKit::DoorWriteLn(Colours colours, std::string_view text) {
  out_.Text(colours, text);
  out_.NewLine();
}

void DoorKit::DoorNewLine() { out_.NewLine(); }

void DoorKit::DoorClearScreen() { out_.ClearScreen(DoorStatusLineOn); }

void DoorKit::DoorGotoXY(Place at) { out_.GotoXY(at); }

void DoorKit::DoorSendChar(uint8_t byte) { out_.ToCaller(std::string(1, static_cast<char>(byte))); }

void DoorKit::DoorBackspace(char c) { out_.Backspace(c); }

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
    out_.ToLocal(text);
    out_.ToLocal("\r\n");
    // The end's lines are for the sysop to read after the door is gone.
    if (exit_.ending()) local_.console()->KeepAfterRestore(text);
  } else {
    platform_.WriteError(std::string(text) + "\n");
  }
}

void DoorKit::DoorLocalClearEol() { out_.ToLocal("\x1b[K"); }

void DoorKit::DoorWriteLocal(std::string_view bytes) { out_.ToLocal(bytes); }

bool DoorKit::DoorCallerWindow(int* columns, int* rows) const {
  return side_.Window(DoorLocalMode, columns, rows);
}

bool DoorKit::DoorCallerWindowTooSmall(int* columns, int* rows) const {
  return DoorCallerWindow(columns, rows) && WindowTooSmall(*columns, *rows, DoorWindowRows);
}

void DoorKit::DrawStatusBar(bool force) {
  if (!local_.console() || !DoorStatusLineOn) return;
  const std::string bar = local_.bar().Draw(caller_, DoorProgramTitle, force);
  if (!bar.empty()) out_.ToLocal(bar);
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
  std::string why;
  switch (side_.Open(platform_, DoorConnectPort, caller_.SocketHandle, &why)) {
    case CallerSide::Opened::kNoConnection:
      // Nobody is there to call: as lost as a caller who hung up.
      EndWith(EndReason{exit_code::kCarrierLost, Status::Ok()},
              "No connection to 127.0.0.1 port " + std::to_string(DoorConnectPort) + ": " + why);
    case CallerSide::Opened::kSocket:
      KeepConsoleOnlyIfTerminal();
      break;
    case CallerSide::Opened::kStdio:
      // The terminal was never the sysop's: what was kept for a local
      // screen (the blanking of rows 1-23 before the drop file was read) is
      // not the caller's to see.
      local_.Close();
      break;
    case CallerSide::Opened::kNone:
      // Standard input and output cannot carry a caller: the terminal
      // stays the sysop's, so the warning that the run goes on locally can
      // be read there.
      break;
  }
}

bool DoorKit::DoorFossilPresent() {
  if (DoorLocalMode) return true;
  OpenLine();
  if (side_.line()) return true;
  DoorLocalMode = true;
  return false;
}

// ---- Input ----

void DoorKit::MinuteChanged() {
  DoorMinuteTick();
  const KeyWaitClocks::Idle idle = clocks_.IdleMinute();
  if (idle == KeyWaitClocks::Idle::kWarn) {
    out_.ToBoth("\a");
    DoorFlush();
  } else if (idle == KeyWaitClocks::Idle::kLimit) {
    out_.ToBoth("\a\a\a");
    Pause(1000);
    DoorEnd(exit_code::kInactivity);
  }
}

void DoorKit::Pause(int ms) {
  DoorFlush();
  Clock& clock = platform_.GetClock();
  const int64_t until = clock.MonotonicMs() + ms;
  for (int64_t now = clock.MonotonicMs(); now < until; now = clock.MonotonicMs()) {
    EndIfCallerLost();
    platform_.Wait(nullptr, nullptr, static_cast<int>(std::min<int64_t>(kWaitSliceMs, until - now)));
  }
  EndIfCallerLost();
}

DoorKey DoorKit::WaitRawKey() {
  for (;;) {
    EndIfCallerLost();
    DoorKey key;
    if (keys_.Take(&key, &DoorCallerUtf8)) return key;
    if (!keys_.Read(DoorLocalMode)) DoorEnd(exit_code::kCarrierLost);
    if (side_.WatchWindow(DoorLocalMode, DoorWindowRows) && DoorWindowRestoredHook) {
      const std::function<void()> hook = DoorWindowRestoredHook;
      hook();
    }
    if (keys_.Take(&key, &DoorCallerUtf8)) return key;
    if (clocks_.MinutePassed(platform_.GetClock().Minute())) MinuteChanged();
    DrawStatusBar(false);
    DoorFlush();
    keys_.Sleep(DoorLocalMode);
  }
}

bool DoorKit::DoorProbeUtf8() {
  if (!CallerOnLine() || !DoorAnsi) return DoorCallerUtf8;
  if (ProbeCallerUtf8(platform_, side_, out_, &DoorCallerUtf8) == ProbeEnd::kCallerGone) {
    DoorEnd(exit_code::kCarrierLost);
  }
  return DoorCallerUtf8;
}

DoorKey DoorKit::DoorGetKey() {
  if (DoorDropEarlyKeys && !early_keys_dropped_) {
    // The door has shown nothing to answer yet: a key that came before is
    // one meant for the BBS (the Enter that chose the door) or typed blind.
    early_keys_dropped_ = true;
    if (!keys_.DropCallerKeys(DoorLocalMode, &DoorCallerUtf8)) DoorEnd(exit_code::kCarrierLost);
  }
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
  editor.show = [this](char c) { out_.ToBoth(std::string_view(&c, 1)); };
  editor.erase = [this] { DoorBackspace(' '); };
  editor.bell = [this] { out_.ToBoth("\a"); };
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
  out_.ToBoth(std::string(1, answer));
  // Backspaces reach the start of the prompt on any terminal, ANSI or not.
  const size_t n = prompt.size() + 1;
  out_.ToBoth(std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
  return answer;
}

void DoorKit::DoorMinuteTick() {
  if (DoorMinutesLeft > INT16_MIN) --DoorMinutesLeft;
  DrawStatusBar(false);
  if (DoorMinutesLeft <= 0) DoorEnd(exit_code::kTimeLimit);
}

// ---- Files ----

void DoorKit::DoorShowAnsiFile(const std::string& path) { ShowFileAsItStands(fs_, path, out_); }

void DoorKit::DoorShowFile(const std::string& path, Colours text, int prompt_fg) {
  ShowFilePaged(fs_, path, out_, text, prompt_fg, [this] { return DoorGetKey(); });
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
      out_.ToCaller(kOutOfOrderLine);
    } else if (local_.console()) {
      // Left on the terminal when its screen is put back.
      out_.ToLocal(kOutOfOrderLine);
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
      // A caller lost while the flow ran to its end was lost all the same.
      kit.EndIfCallerLost();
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
