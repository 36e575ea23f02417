#include "maint/console.h"

#include "common/ansi.h"

namespace tkw::maint {

namespace {

constexpr std::string_view kNormalColours = "\x1b[0m";

}  // namespace

void StreamConsole::Text(std::string_view cp437) {
  if (cp437.empty()) return;
  if (utf8_) {
    // Text only: the escape sequences of a terminal are added by Control and
    // never pass through the conversion.
    to_utf8_.Reset();
    for (char c : cp437) {
      auto byte = static_cast<uint8_t>(c);
      if (byte == 0x1B) {
        // A stray ESC in a text would start a sequence on the terminal; it is
        // shown as its glyph instead.
        term::AppendUtf8(term::Cp437Glyph(byte), &buffer_);
      } else {
        to_utf8_.Convert(&byte, 1, &buffer_);
      }
    }
  } else {
    for (char c : cp437) buffer_.push_back(c == '\x1b' ? ' ' : c);
  }
  line_started_ = true;
}

void StreamConsole::Control(std::string_view sequence) {
  if (terminal_) buffer_.append(sequence);
}

void StreamConsole::EndLine() {
  buffer_.append(terminal_ ? "\r\n" : "\n");
  line_started_ = false;
  ++row_;
}

void StreamConsole::PlainMoveTo(Place at) {
  if (line_started_) EndLine();
  while (row_ < at.row) EndLine();
  if (at.column > 1) buffer_.append(static_cast<std::size_t>(OnScreen(at).column - 1), ' ');
}

void StreamConsole::ClearScreen() {
  if (terminal_) {
    Control(kNormalColours);
    Control("\x1b[2J\x1b[H");
  } else if (line_started_) {
    EndLine();
  }
  row_ = 1;
  line_started_ = false;
}

void StreamConsole::WriteAt(Place at, Colours colours, std::string_view text) {
  if (terminal_) {
    Control(AnsiGotoXY(OnScreen(at)));
    Control(AnsiColor(colours));
    Text(text);
    Control(kNormalColours);
    row_ = at.row;
  } else {
    PlainMoveTo(at);
    Text(text);
  }
}

void StreamConsole::GotoXY(Place at) {
  if (terminal_) {
    Control(AnsiGotoXY(OnScreen(at)));
    row_ = at.row;
    line_started_ = at.column > 1;
  } else {
    PlainMoveTo(at);
  }
}

void StreamConsole::Write(std::string_view text) { Text(text); }

void StreamConsole::WriteLn(std::string_view text) {
  Text(text);
  EndLine();
  Flush();
}

void StreamConsole::Flush() {
  if (buffer_.empty()) return;
  // A console that takes no more loses the rest of the line; the run goes on.
  sink_.Write(buffer_);
  buffer_.clear();
}

void StreamConsole::Restore() {
  Control(kNormalColours);
  if (line_started_) EndLine();
  Flush();
}

std::string RunLogLine(std::string_view config_name, std::time_t when) {
  struct tm local {};
  char stamp[40] = "";
  if (::localtime_r(&when, &local) == nullptr ||
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
    stamp[0] = '\0';
  }
  std::string line = "tkwmaint run of ";
  line += stamp;
  if (config_name.empty()) {
    line += ", no configuration named";
  } else {
    line += " with ";
    // A control byte in the name must not act on whoever reads the log.
    for (char c : config_name) line += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  return line + "\n";
}

}  // namespace tkw::maint
