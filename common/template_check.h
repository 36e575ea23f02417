// Checks a header template for things that look right in an ANSI editor but
// hide the bulletins on a live board. The generator copies the template's
// bytes unchanged, as it must; this only tells the sysop what callers will
// see, so both the setup's preview and the nightly run can warn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/filesystem.h"

namespace tkw {

enum class TemplateProblem {
  kCtrlZ,          // a Ctrl-Z byte: most BBS software stops the file there
  kCtrlZWithSauce, // the same, with a SAUCE record behind it
  kCursorCodeT,    // ESC [ ... t sequences, unknown to many terminals
  kClearScreen,    // ESC [ 2 J inside the template
  kBelowRow22,     // drawing below row 22, where the bulletin's rows end
};

struct TemplateFinding {
  TemplateProblem problem;
  std::string text;  // one line naming the file and what callers will see
};

// The findings for a template's bytes; name is the file name as configured,
// used in the texts. A clean template gives none.
std::vector<TemplateFinding> CheckTemplateBytes(std::string_view name, std::string_view bytes);

// The lowest screen row (from 1) the template draws on or leaves the cursor
// on, as an ANSI terminal would follow it (a line end on the last row it
// draws counts the row below, where a smaller window would scroll); 0 for
// an empty template.
int TemplateLowestRow(std::string_view bytes);

// Reads the template and checks it. A template that cannot be read gives no
// findings: the generator reports that case itself.
std::vector<TemplateFinding> CheckTemplateFile(FileSystem& fs, const std::string& dos_path);

}  // namespace tkw
