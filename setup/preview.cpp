// The preview: the header template as the terminal draws it, with sample
// values at the configured places in the configured colours.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/template_check.h"
#include "setup/ansi_mirror.h"
#include "setup/setup.h"

namespace tkw::setup {

namespace {

constexpr std::string_view kSampleTo = "All users of this cool BBS";
constexpr std::string_view kSampleSubject = "A Sample Bulletin by Quillfen";
constexpr std::string_view kSampleCreated = "10/10/91";
constexpr std::string_view kSampleExpires = "10/10/94";
constexpr std::string_view kSampleNumber = "1 of 8";
constexpr std::string_view kSampleText =
    "Some sample text. I'm sure your bulletins are much better! 12345678901234567890";
static_assert(kSampleText.size() == 79);

constexpr std::string_view kHomeAndPlainColours = "\x1b[0m\x1b[H";
constexpr char kCtrlZ = '\x1A';

void Sample(SetupState& st, int k, std::string_view text) {
  // As stored: the cell model drops what lies beyond the screen's edges.
  st.Ui.screen().WriteAt(StoredItemPlace(st.Config, k), ItemColours(st.Config, k), text);
}

void HeaderMessage(SetupState& st, const std::string& text) {
  screen::MessageBox(st.Ui, {10, 2}, {15, 7}, text, screen::BoxStyle::kSolid);
}

// Only a regular file of a sane size is a template. A directory, a device or
// a pipe of that name would never end or never start (a pipe blocks the open
// itself).
Status OpenTemplate(SetupState& st, const std::string& name, std::unique_ptr<File>* file) {
  FileSystem& fs = st.Platform.Files;
  return OpenShownFile(fs, name, file);
}

// Words of the findings laid into lines of at most width characters.
std::vector<std::string> WrapFindings(const std::vector<TemplateFinding>& findings, std::size_t width) {
  std::vector<std::string> lines;
  for (const TemplateFinding& finding : findings) {
    std::string line;
    std::size_t at = 0;
    const std::string& text = finding.text;
    while (at < text.size()) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      at = end + 1;
      while (word.size() > width) {  // a long path gets lines of its own
        if (!line.empty()) lines.push_back(std::move(line)), line.clear();
        lines.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::move(line)), line.clear();
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// The preview looks right even when callers would see no bulletin (the
// template stops at Ctrl-Z here just as BBS software stops there), so what
// the check finds is said plainly after the preview's key.
void ShowTemplateFindings(SetupState& st, const std::vector<TemplateFinding>& findings) {
  if (findings.empty()) return;
  constexpr std::size_t kWidth = screen::kColumns - 6;
  std::vector<std::string> lines = WrapFindings(findings, kWidth);
  const std::size_t room = screen::kRows - 6;  // box, heading and the key line
  if (lines.size() > room) lines.resize(room);
  screen::Screen& s = st.Ui.screen();
  const screen::SavedScreen saved = s.Save();
  const Area box{2, 2, screen::kColumns - 1, 2 + static_cast<int>(lines.size()) + 4};
  s.Box(box, screen::BoxStyle::kSolid, {15, 4}, true);
  s.WriteAt({box.Left + 2, box.Top + 1}, {14, 4}, "Callers may not see the bulletins:");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.WriteAt({box.Left + 2, box.Top + 2 + static_cast<int>(i)}, {15, 4}, lines[i]);
  }
  s.WriteAt({box.Left + 2, box.Bottom - 1}, {14, 4}, "Press any key.");
  st.Ui.WaitAnyKey();
  s.RestoreRect(saved, box);
}

}  // namespace

void RunPreview(SetupState& st) {
  const std::string& name = st.Config.AnsiInputFile;
  if (!NameExists(st.Platform.Files, name)) {
    HeaderMessage(st, "Bulletin header file: " + name + " not found.");
    return;
  }
  // A template that exists but cannot be read is reported here, and the
  // sysop goes back to the menu with every unsaved change still in place.
  std::unique_ptr<File> file;
  if (Status opened = OpenTemplate(st, name, &file); !opened.ok()) {
    HeaderMessage(st, "Bulletin header file: " + name + " cannot be read (error " +
                          std::to_string(opened.code()) + ").");
    return;
  }

  screen::Screen& s = st.Ui.screen();
  s.Clear();
  st.Ui.Refresh();
  // A cleared PC screen has its cursor home and the default colours, and
  // the template is drawn from there.
  if (st.Platform.WriteStream) st.Platform.WriteStream(kHomeAndPlainColours);

  // The terminal draws the template; the model follows the same bytes, so
  // that putting cells back (row 24 under the message below) brings back the
  // template rather than a blank. Read piece by piece: the template ends at
  // its first Ctrl-Z, which is not sent, or at its end.
  AnsiMirror mirror;
  Status read_status;
  std::array<char, 4096> buffer{};
  for (bool ended = false; !ended;) {
    std::size_t got = 0;
    read_status = file->Read(buffer.data(), buffer.size(), &got);
    if (!read_status.ok() || got == 0) break;
    std::string_view piece(buffer.data(), got);
    if (std::size_t eof = piece.find(kCtrlZ); eof != std::string_view::npos) {
      piece = piece.substr(0, eof);
      ended = true;
    }
    if (st.Platform.WriteStream) st.Platform.WriteStream(piece);
    mirror.Feed(piece);
  }
  file.reset();

  for (int row = 1; row <= screen::kRows; ++row) {
    for (int column = 1; column <= screen::kColumns; ++column) {
      const MirrorCell cell = mirror.At({column, row});
      s.PutChar({column, row}, cell.ch, cell.attr);
    }
  }
  if (st.Platform.Renderer != nullptr) {
    // The template's bytes are the authority for what is on the terminal:
    // it is not repainted from the model, only told what it shows.
    st.Platform.Renderer->AssumeShown(s);
    st.Platform.Renderer->ForgetTerminalState();
  }
  if (!read_status.ok()) {
    HeaderMessage(st, "Bulletin header file: " + name + " cannot be read (error " +
                          std::to_string(read_status.code()) + ").");
    return;
  }

  Sample(st, item::kWhoFrom, st.Config.SysopName);
  Sample(st, item::kWhoTo, kSampleTo);
  Sample(st, item::kSubject, kSampleSubject);
  Sample(st, item::kCreated, kSampleCreated);
  Sample(st, item::kExpires, kSampleExpires);
  Sample(st, item::kNumber, kSampleNumber);
  Sample(st, item::kPrompt, st.Config.NextPrompt);

  const TextWindow window = TextWindowOf(st.Config);
  const Area area = window.Stored();
  if (area.Height() > 0 && area.Width() > 0) {
    const std::string_view line = kSampleText.substr(0, static_cast<std::size_t>(area.Width()));
    // Rows below the screen are dropped by the cell model; stop there.
    for (int row = area.Top; row <= area.Bottom && row <= screen::kRows; ++row) {
      s.WriteAt(Place{area.Left, row}, window.Text, line);
    }
  }

  screen::TempMessage(st.Ui, {20, 24}, {12, 4}, "Press any key to return to the Main Menu.");
  ShowTemplateFindings(st, CheckTemplateFile(st.Platform.Files, name));
}

}  // namespace tkw::setup
