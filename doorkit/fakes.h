// Fakes of the kit's platform for tests: a caller's line that records every
// byte sent and hands out scripted input, a console likewise, and a clock
// that only moves when the kit waits. Input can be scripted for a moment of
// the fake clock, so minute changes, inactivity and lost carrier are tested
// in-process and instantly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include <string_view>

#include "doorkit/platform.h"

namespace tkw::doorkit {

class FakeClock : public Clock {
 public:
  // start_ms: the wall clock's time in milliseconds at the start; the
  // default lies 10 s into a minute.
  explicit FakeClock(int64_t start_ms = 10'000) : now_ms_(start_ms) {}
  int64_t Minute() override { return now_ms_ / 60'000; }
  int64_t MonotonicMs() override { return now_ms_; }
  void Advance(int64_t ms) { now_ms_ += ms; }
  int64_t now_ms() const { return now_ms_; }

 private:
  int64_t now_ms_;
};

// Input that becomes readable at a moment of the fake clock.
struct ScriptedInput {
  int64_t at_ms;
  std::string bytes;
  bool hang_up;  // the carrier drops at at_ms (after bytes)
};

class FakeLine : public CallerLine {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}
  bool Read(std::string* bytes) override;
  bool Write(std::string_view bytes) override;
  void Purge() override;

  // Bytes the caller sends now / at a moment of the fake clock.
  void Send(std::string_view bytes) { SendAt(clock_.now_ms(), bytes); }
  void SendAt(int64_t at_ms, std::string_view bytes);
  void HangUpAt(int64_t at_ms);
  void HangUp() { HangUpAt(clock_.now_ms()); }
  // Writes fail from now on (a broken pipe).
  void BreakWrites() { writes_broken_ = true; }

  // True when scripted input is due now; the moment of the next input.
  bool Due() const;
  int64_t NextAt() const;

  // What the caller's terminal answers to a cursor position request
  // (ESC [6n), sent back at once; empty: the terminal does not answer.
  std::string cursor_report;

  // The caller's window as the line reports it; 0: not known.
  int window_columns = 0;
  int window_rows = 0;
  bool WindowSize(int* columns, int* rows) const override {
    if (window_columns == 0) return false;
    *columns = window_columns;
    *rows = window_rows;
    return true;
  }

  // The terminal's name as the line tells it; empty: not told.
  std::string terminal_type;
  std::string TerminalType() const override { return terminal_type; }
  bool terminal_type_is_callers = true;
  bool TerminalTypeIsCallers() const override { return terminal_type_is_callers; }

  std::string sent;      // every byte the caller received, in order
  int writes = 0;        // Write calls that sent something
  int purges = 0;

 private:
  FakeClock& clock_;
  std::deque<ScriptedInput> script_;
  bool carrier_ = true;
  bool writes_broken_ = false;
};

class FakeConsole : public LocalConsole {
 public:
  explicit FakeConsole(FakeClock& clock) : clock_(clock) {}
  void Write(std::string_view cp437) override { shown += cp437; }
  bool ReadKeys(std::string* bytes) override;
  void Restore() override { ++restores; }

  // Bytes typed at the keyboard now / at a moment (escape sequences as a
  // terminal sends them: "\x1b[A" is Up, "\x1b" "d" is Alt-D).
  void Type(std::string_view bytes) { TypeAt(clock_.now_ms(), bytes); }
  void TypeAt(int64_t at_ms, std::string_view bytes);
  void CloseKeyboardAt(int64_t at_ms);

  bool Due() const;
  int64_t NextAt() const;

  std::string shown;  // the local copy, as the console was given it
  int restores = 0;

 private:
  FakeClock& clock_;
  std::deque<ScriptedInput> script_;
  bool open_ = true;
};

// The whole fake machine. Wait returns at once when scripted input is due,
// otherwise moves the clock on to the next scripted input or by the time
// out, whichever comes first.
class FakeDoorPlatform : public DoorPlatform {
 public:
  FakeDoorPlatform() : line(clock), console(clock), socket_line(clock) {}

  Clock& GetClock() override { return clock; }
  LocalConsole* TerminalConsole() override { return has_console ? &console : nullptr; }
  CallerLine* StdioLine() override {
    ++stdio_opens;
    return stdio_ok ? &line : nullptr;
  }
  CallerLine* SocketLine(int handle) override {
    socket_asked = handle;
    return handle == valid_socket ? &socket_line : nullptr;
  }
  CallerLine* ConnectLine(int port, std::string* why) override {
    connect_asked = port;
    if (port == listening_port) return &socket_line;
    *why = "Connection refused";
    return nullptr;
  }
  bool StdinIsTerminal() override { return stdin_terminal; }
  bool StderrIsStdioTerminal() override { return stderr_stdio_terminal; }
  void WriteError(std::string_view text) override { stderr_text += text; }
  void WriteSystemLog(bool fault, std::string_view text) override {
    system_log.push_back({fault, std::string(text)});
  }
  void Wait(CallerLine* line, LocalConsole* console, int timeout_ms) override;
  bool HangupPending() override { return hangup; }

  FakeClock clock;
  FakeLine line;         // the standard input and output line
  FakeConsole console;   // the terminal
  FakeLine socket_line;  // the DOOR32.SYS socket, or the connection to listening_port
  bool has_console = true;
  bool stdio_ok = true;
  bool stdin_terminal = true;
  int valid_socket = -2;  // the handle SocketLine accepts
  int socket_asked = -1;
  int listening_port = -1;  // the port ConnectLine reaches
  int connect_asked = -1;
  bool stderr_stdio_terminal = false;
  int stdio_opens = 0;
  bool hangup = false;
  std::string stderr_text;
  struct LogLine {
    bool fault;
    std::string text;
  };
  std::vector<LogLine> system_log;
  int waits = 0;
  int64_t waited_ms = 0;
  int longest_wait_ms = 0;
};

}  // namespace tkw::doorkit
