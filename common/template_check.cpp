#include "common/template_check.h"

#include <algorithm>
#include <cstdint>

#include "common/ansi_console.h"
#include "common/filesystem.h"
#include "common/places.h"

namespace tkw {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr int kLastBulletinRow = 22;
constexpr int kColumns = ConsoleCursor::kColumns;
constexpr int kRows = kScreenRows;

// Follows the cursor through the template the way an ANSI terminal would, far
// enough to tell the lowest row that gets drawn on. Rows are not capped at 25:
// a line feed on the bottom row scrolls the caller's screen, which is as bad.
struct CursorTracker : ConsoleCursor {
  int lowest_drawn = 0;  // from 1; 0 while nothing is drawn

  void Draw() {
    if (TakeWrap()) ++row;
    lowest_drawn = std::max(lowest_drawn, row + 1);
    Advance();
  }
  void Control(char c) {
    switch (c) {
      case '\r': col = 0; wrap_pending = false; break;
      case '\n': ++row; wrap_pending = false; break;
      case '\b': if (col > 0) --col; wrap_pending = false; break;
      case '\t': Tab(); break;
      default: break;  // BEL and the like move nothing
    }
  }
};

// Parameter p of a CSI sequence, or def when absent or zero.
int Param(const std::vector<int>& params, size_t p, int def) {
  return p < params.size() && params[p] > 0 ? params[p] : def;
}

}  // namespace

namespace {

// What the drawing part of a template does on the caller's screen.
struct TemplateWalk {
  int lowest_drawn = 0;   // from 1; 0 when nothing is drawn
  int lowest_reached = 0; // the lowest row the cursor stands on or draws on
  int t_codes = 0;
  bool clear_screen = false;
};

// Whatever follows the first Ctrl-Z is never shown.
std::string_view ShownPart(std::string_view bytes) {
  const size_t ctrl_z = bytes.find(kCtrlZ);
  return bytes.substr(0, ctrl_z == std::string_view::npos ? bytes.size() : ctrl_z);
}

TemplateWalk WalkTemplate(std::string_view shown) {
  CursorTracker cursor;
  TemplateWalk walk;
  for (size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    if (c == kEsc) {
      if (i + 1 < shown.size() && shown[i + 1] == '[') {
        std::vector<int> params(1, 0);
        size_t j = i + 2;
        for (; j < shown.size(); ++j) {
          const unsigned char b = static_cast<unsigned char>(shown[j]);
          if (b >= '0' && b <= '9') {
            params.back() = std::min(params.back() * 10 + (b - '0'), 10000);
          } else if (b == ';') {
            params.push_back(0);
          } else if (b >= 0x40 && b <= 0x7E) {
            break;
          }
        }
        if (j >= shown.size()) break;  // cut off in mid-sequence
        switch (shown[j]) {
          case 'H':
          case 'f':
            cursor.row = Param(params, 0, 1) - 1;
            cursor.col = std::min(kColumns, Param(params, 1, 1)) - 1;
            cursor.wrap_pending = false;
            break;
          case 'A': cursor.row = std::max(0, cursor.row - Param(params, 0, 1)); cursor.wrap_pending = false; break;
          // Cursor down stops at the bottom row, as on the terminal; only
          // line feeds scroll.
          case 'B': cursor.row = std::max(cursor.row, std::min(kRows - 1, cursor.row + Param(params, 0, 1))); cursor.wrap_pending = false; break;
          case 'C': cursor.col = std::min(kColumns - 1, cursor.col + Param(params, 0, 1)); cursor.wrap_pending = false; break;
          case 'D': cursor.col = std::max(0, cursor.col - Param(params, 0, 1)); cursor.wrap_pending = false; break;
          case 's': cursor.Save(); break;
          case 'u': cursor.Restore(); break;
          case 'J': if (params[0] == 2) walk.clear_screen = true; break;
          case 't': ++walk.t_codes; break;
          default: break;
        }
        i = j;
      } else {
        ++i;  // a two-byte escape: moves nothing we follow
      }
    } else if (static_cast<unsigned char>(c) < 0x20) {
      cursor.Control(c);
    } else {
      cursor.Draw();
    }
    walk.lowest_reached = std::max(walk.lowest_reached, cursor.row + 1);
  }
  walk.lowest_drawn = cursor.lowest_drawn;
  walk.lowest_reached = std::max(walk.lowest_reached, walk.lowest_drawn);
  return walk;
}

}  // namespace

int TemplateLowestRow(std::string_view bytes) { return WalkTemplate(ShownPart(bytes)).lowest_reached; }

std::vector<TemplateFinding> CheckTemplateBytes(std::string_view name, std::string_view bytes) {
  std::vector<TemplateFinding> findings;
  const std::string file(name);
  const size_t ctrl_z = bytes.find(kCtrlZ);
  const TemplateWalk walk = WalkTemplate(ShownPart(bytes));
  const int t_codes = walk.t_codes;
  const bool clear_screen = walk.clear_screen;

  if (ctrl_z != std::string_view::npos) {
    const bool sauce = bytes.find("SAUCE00", ctrl_z) != std::string_view::npos;
    const std::string where = std::to_string(ctrl_z);
    if (sauce) {
      findings.push_back({TemplateProblem::kCtrlZWithSauce,
                          file + ": a Ctrl-Z byte and a SAUCE record follow the drawing (offset " + where +
                              "); most BBS software stops at Ctrl-Z, so callers see the header and no bulletins."});
    } else {
      findings.push_back({TemplateProblem::kCtrlZ,
                          file + ": a Ctrl-Z byte at offset " + where +
                              "; most BBS software stops at Ctrl-Z, so callers see the header and no bulletins."});
    }
  }
  if (t_codes > 0) {
    findings.push_back({TemplateProblem::kCursorCodeT,
                        file + ": " + std::to_string(t_codes) +
                            (t_codes == 1 ? " code" : " codes") +
                            " of the form ESC [ ... t, unknown to many terminals; callers may see stray characters."});
  }
  if (clear_screen) {
    findings.push_back({TemplateProblem::kClearScreen,
                        file + ": a clear-screen code (ESC [2J); callers see the header drawn before it wiped."});
  }
  if (walk.lowest_drawn > kLastBulletinRow) {
    findings.push_back({TemplateProblem::kBelowRow22,
                        file + ": draws down to row " + std::to_string(walk.lowest_drawn) +
                            "; below row 22 callers' screens scroll and the bulletins land out of place."});
  }
  return findings;
}

std::vector<TemplateFinding> CheckTemplateFile(FileSystem& fs, const std::string& dos_path) {
  // Only a regular file of a sane size is read: a device such as /dev/zero
  // named as the template would never end, and a huge file is no drawing.
  // The copy reports why such a template is refused.
  std::string bytes;
  if (!ReadShownFile(fs, dos_path, &bytes).ok()) return {};
  return CheckTemplateBytes(dos_path, bytes);
}

}  // namespace tkw
