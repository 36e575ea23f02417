// tkw_screen_picture: the screen a person sees, saved as an 80 x 25 ANSI
// file in CP437 (one cursor move per row, a colour change only where the
// colours change), for scripts/pictures.sh to render with ansilove.
//
//   tkw_screen_picture OUT.ANS --display FILE
//       FILE as a caller's PC terminal shows it up to the BBS's first pause
//       (the byte 0x01), where the caller looks at the first screen.
//   tkw_screen_picture OUT.ANS DIR STEP... -- PROGRAM ARG...
//       PROGRAM runs in DIR on an 80 x 25 pseudo-terminal; each STEP is
//       wait:TEXT (until the screen shows TEXT), send:BYTES (keys typed, with
//       \r, \e, \b, \xNN and \\ escapes), type:BYTES (the same, one key at a
//       time, each once the cursor has moved for the one before: a program
//       that drops type-ahead gets every key) or gone:TEXT (until TEXT is off
//       the screen). After the last step the screen is saved and the program
//       killed.
#include <cstdio>
#include <utility>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ansi.h"
#include "term/cp437.h"
#include "tests/harness/pty_session.h"

namespace {

using tkw::ptytest::Cell;
using tkw::ptytest::VirtualScreen;

constexpr int kColumns = 80;
constexpr int kRows = 25;

std::string Sgr(int fg, int bg, bool blink) {
  std::string s = "\x1b[0";
  if (fg >= 8) s += ";1";
  if (blink) s += ";5";
  s += ";3" + std::to_string(tkw::kAnsiColorOfPc[fg & 7]) + ";4" + std::to_string(tkw::kAnsiColorOfPc[bg & 7]) + "m";
  return s;
}

uint8_t Cp437Of(const Cell& cell) {
  uint8_t byte = '?';
  if (cell.code_point == U' ' || cell.code_point == 0) return ' ';
  if (tkw::term::UnicodeGlyphToCp437(cell.code_point, &byte) || tkw::term::UnicodeToCp437(cell.code_point, &byte)) {
    return byte;
  }
  return '?';
}

std::string ScreenAsAnsi(const VirtualScreen& screen) {
  std::string out;
  int last_attr = -1;
  for (int row = 1; row <= kRows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    for (int col = 1; col <= kColumns; ++col) {
      const Cell cell = screen.CellAt(row, col);
      int fg = cell.fg < 0 ? 7 : cell.fg;
      int bg = cell.bg < 0 ? 0 : cell.bg;
      if (cell.reverse) std::swap(fg, bg);
      const int attr = fg + 16 * (bg & 7) + (cell.blink ? 128 : 0);
      if (attr != last_attr) {
        out += Sgr(fg, bg, cell.blink);
        last_attr = attr;
      }
      out += static_cast<char>(Cp437Of(cell));
    }
  }
  return out + "\x1b[0m";
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r') {
      out += '\r';
    } else if (c == 'e') {
      out += '\x1b';
    } else if (c == 'b') {
      out += '\b';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "tkw_screen_picture: %s\n", why.c_str());
  return 1;
}

int DisplayFile(const std::string& out, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Fail("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t pause = bytes.find('\x01');
  if (pause != std::string::npos) bytes.resize(pause);
  VirtualScreen screen(kColumns, kRows, tkw::ptytest::Emulation::kCp437);
  screen.Feed(bytes);
  return tkw::testing::WriteBytes(out, ScreenAsAnsi(screen)) ? 0 : Fail("cannot write " + out);
}

int Program(const std::string& out, const std::vector<std::string>& args) {
  std::vector<std::string> steps;
  size_t i = 1;
  for (; i < args.size() && args[i] != "--"; ++i) steps.push_back(args[i]);
  if (i + 1 >= args.size()) return Fail("no program after --");
  tkw::ptytest::PtyOptions options;
  options.cwd = args[0];
  options.argv.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  std::string error;
  auto session = tkw::ptytest::PtySession::Start(options, &error);
  if (!session) return Fail(error);
  for (const std::string& step : steps) {
    const size_t colon = step.find(':');
    const std::string kind = step.substr(0, colon);
    const std::string text = colon == std::string::npos ? std::string() : Unescape(step.substr(colon + 1));
    bool ok = false;
    if (kind == "wait") {
      ok = session->WaitForText(text);
    } else if (kind == "gone") {
      ok = session->WaitForTextGone(text);
    } else if (kind == "send") {
      ok = session->Send(text);
    } else if (kind == "type") {
      ok = true;
      for (char c : text) {
        const tkw::ptytest::CursorPos before = session->CursorPosition();
        ok = ok && session->Send(std::string(1, c));
        ok = ok && session->WaitFor([&before](const VirtualScreen& screen) { return screen.Cursor() != before; });
      }
    } else {
      return Fail("unknown step " + step);
    }
    if (!ok) return Fail("step " + step + " did not happen:\n" + session->Dump());
  }
  std::string ansi;
  session->WaitFor([&ansi](const VirtualScreen& screen) {
    ansi = ScreenAsAnsi(screen);
    return true;
  });
  session->Kill();
  return tkw::testing::WriteBytes(out, ansi) ? 0 : Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[1] == "--display") return DisplayFile(args[0], args[2]);
  if (args.size() >= 4) return Program(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  std::fputs(
      "Usage: tkw_screen_picture OUT.ANS --display FILE\n"
      "       tkw_screen_picture OUT.ANS DIR [wait:TEXT|gone:TEXT|send:BYTES]... -- PROGRAM [ARG...]\n",
      stderr);
  return 2;
}
