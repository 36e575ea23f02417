#include "maint/console.h"

#include <cerrno>
#include <unistd.h>

#include "common/ansi.h"

namespace tkw::maint {

void FdSink::Put(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

namespace {

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

std::string Goto(int row, int column) {
  return "\x1b[" + std::to_string(Clamp(row, 1, 25)) + ";" + std::to_string(Clamp(column, 1, 80)) + "H";
}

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

void StreamConsole::PlainMoveTo(int row, int column) {
  if (line_started_) EndLine();
  while (row_ < row) EndLine();
  if (column > 1) buffer_.append(static_cast<std::size_t>(Clamp(column, 1, 80) - 1), ' ');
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

void StreamConsole::WriteAt(int row, int column, int fg, int bg, std::string_view text) {
  if (terminal_) {
    Control(Goto(row, column));
    Control(AnsiColor(fg, bg));
    Text(text);
    Control(kNormalColours);
    row_ = row;
  } else {
    PlainMoveTo(row, column);
    Text(text);
  }
}

void StreamConsole::GotoXY(int row, int column) {
  if (terminal_) {
    Control(Goto(row, column));
    row_ = row;
    line_started_ = column > 1;
  } else {
    PlainMoveTo(row, column);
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
  sink_.Put(buffer_);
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
