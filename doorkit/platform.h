// The machine under the door kit: the caller's line, the local console, the
// clock and the wait for input. The kit's logic only sees these interfaces,
// so it runs in tests against the fakes of doorkit/fakes.h exactly as it
// runs against the terminal and sockets of doorkit/real_platform.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tkw::doorkit {

// The byte stream to the caller. Bytes go out as the kit gives them: CP437,
// or already UTF-8 for a caller whose terminal speaks it.
class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Appends what the caller sent since the last call (never blocks; telnet
  // commands already dropped). False when the carrier is gone: end of
  // file, a hang-up or an error.
  virtual bool Read(std::string* bytes) = 0;
  // Sends all the bytes. False when the carrier is gone.
  virtual bool Write(std::string_view bytes) = 0;
  // Drops what has arrived and was not read.
  virtual void Purge() = 0;
  // The descriptor a wait polls for input; -1 for a line without one.
  virtual int PollFd() const { return -1; }
  // Puts a line that is a terminal back in the modes it was found in.
  virtual void Restore() {}
  // The caller's window size when the line tells it (a terminal's size, a
  // telnet client's NAWS report); false when it is not known.
  virtual bool WindowSize(int* columns, int* rows) const {
    static_cast<void>(columns);
    static_cast<void>(rows);
    return false;
  }
  // The name the caller's terminal goes by, when the line tells it (a
  // telnet client's terminal type; the TERM a telnet server set from it);
  // empty when it is not known.
  virtual std::string TerminalType() const { return {}; }
  // Whether that name is the caller's own report (a telnet client's), or
  // one the door's environment merely carries (TERM, which a BBS may leave
  // as the sysop's own shell had it).
  virtual bool TerminalTypeIsCallers() const { return true; }
};

// The sysop's screen and keyboard.
class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  // The local copy: a CP437 byte stream, escape sequences included. A UTF-8
  // console shows each byte as its Unicode character.
  virtual void Write(std::string_view cp437) = 0;
  // Appends the raw bytes typed since the last call (terminal escape
  // sequences and UTF-8 characters as they came). False when the keyboard
  // is gone (end of file).
  virtual bool ReadKeys(std::string* bytes) = 0;
  // Whether the keyboard types UTF-8 (the kit's key reader decodes it).
  virtual bool KeysUtf8() const { return false; }
  // Puts the terminal back as it was found (modes, cursor). Idempotent.
  virtual void Restore() = 0;
  // A line of the program's end (the exit reason, a report) that must still
  // be read once the terminal is back: a console drawn on the terminal's
  // alternate screen shows it again on the shell's screen after Restore.
  virtual void KeepAfterRestore(std::string_view /*cp437*/) {}
  virtual int PollFd() const { return -1; }
};

// Time as the kit watches it.
class Clock {
 public:
  virtual ~Clock() = default;
  // A count of wall-clock minutes: changes exactly when the clock's minute
  // changes.
  virtual int64_t Minute() = 0;
  // Milliseconds of a clock that never goes back.
  virtual int64_t MonotonicMs() = 0;
};

// Where the kit's line and console come from, and how it waits.
class DoorPlatform {
 public:
  virtual ~DoorPlatform() = default;
  virtual Clock& GetClock() = 0;
  // The program's terminal (standard input and output) as the local
  // console; null when there is none.
  virtual LocalConsole* TerminalConsole() = 0;
  // Standard input and output as the caller's line, for a caller connected
  // through the BBS, with telnet commands dropped (a raw TCP connection
  // brings the client's). The terminal is then no longer the local console.
  virtual CallerLine* StdioLine() = 0;
  // An inherited socket descriptor (DOOR32.SYS) as the caller's line with
  // telnet commands dropped; null when the handle is no open socket.
  virtual CallerLine* SocketLine(int handle) = 0;
  // A TCP connection to this port on 127.0.0.1, which a BBS opened for the
  // door, as the caller's line: raw bytes both ways (the BBS keeps the
  // caller's telnet connection and speaks telnet on it). Null when no
  // connection was made; *why then says what the connect met.
  virtual CallerLine* ConnectLine(int port, std::string* why) = 0;
  // Whether standard input is a terminal (a DOOR32.SYS run keeps it as the
  // local console then).
  virtual bool StdinIsTerminal() = 0;
  // Whether standard error is the terminal standard input or output is: for
  // a caller on standard input and output, the caller's own screen.
  virtual bool StderrIsStdioTerminal() = 0;
  // A line on standard error (the exit line when there is no console).
  virtual void WriteError(std::string_view line) = 0;
  // A line for the system log (the journal): the exit line when standard
  // error is the caller's screen. fault: the board, not the caller, ended
  // the run, and the sysop has to act.
  virtual void WriteSystemLog(bool fault, std::string_view line) = 0;
  // Waits until the line or the console may have input, a signal arrived,
  // or timeout_ms passed. Either may be null.
  virtual void Wait(CallerLine* line, LocalConsole* console, int timeout_ms) = 0;
  // True once SIGHUP, SIGTERM, SIGINT or SIGQUIT arrived: the caller is gone.
  virtual bool HangupPending() = 0;
};

}  // namespace tkw::doorkit
