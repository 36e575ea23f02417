// The maintenance program's console: a cleared, positioned and coloured
// screen when the output is a terminal, plain lines when it goes to an event
// log or a pipe. Text arrives in CP437 and leaves in the console's character
// set (UTF-8 or the bytes as they are).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "common/places.h"
#include "term/cp437.h"

namespace tkw::maint {

class MaintConsole {
 public:
  virtual ~MaintConsole() = default;
  virtual void ClearScreen() = 0;
  // Text at a place (column 1..80, row 1..25) in a PC colour pair.
  virtual void WriteAt(Place at, Colours colours, std::string_view text) = 0;
  // Where the following ordinary output starts.
  virtual void GotoXY(Place at) = 0;
  // Ordinary output in the console's normal colours.
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLn(std::string_view text = {}) = 0;
  // Sends what is buffered.
  virtual void Flush() = 0;
  // Leaves the console as the program found it: normal colours, the cursor at
  // the start of a line, everything sent. Called on every end of the program.
  virtual void Restore() = 0;
};

// The console over a sink (standard output; a write that fails is dropped:
// a closed event log must not stop the night's maintenance). terminal: escape sequences for clearing, placing
// and colouring; otherwise the same text as plain lines, a placed text
// starting a line of its own with blank lines for the rows skipped. utf8:
// CP437 bytes go out as their Unicode characters.
class StreamConsole : public MaintConsole {
 public:
  StreamConsole(ByteSink& sink, bool terminal, bool utf8) : sink_(sink), terminal_(terminal), utf8_(utf8) {}
  ~StreamConsole() override = default;

  void ClearScreen() override;
  void WriteAt(Place at, Colours colours, std::string_view text) override;
  void GotoXY(Place at) override;
  void Write(std::string_view text) override;
  void WriteLn(std::string_view text = {}) override;
  void Flush() override;
  void Restore() override;

  bool terminal() const { return terminal_; }

 private:
  void Text(std::string_view cp437);
  void Control(std::string_view sequence);
  void EndLine();
  // Plain output: ends the current line and adds blank lines up to the row.
  void PlainMoveTo(Place at);

  ByteSink& sink_;
  bool terminal_;
  bool utf8_;
  std::string buffer_;
  term::Cp437ToUtf8Stream to_utf8_;
  int row_ = 1;              // the row the next text lands on
  bool line_started_ = false;  // text written since the last line end
};

// The line that opens a run's output in an event log, so that a log of many
// nights tells them apart: the local date and time and the configuration.
// An empty name says that none was given.
std::string RunLogLine(std::string_view config_name, std::time_t when);

}  // namespace tkw::maint
