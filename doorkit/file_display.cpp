#include "doorkit/file_display.h"

#include <string_view>
#include <vector>

#include "common/text.h"

namespace tkw::doorkit {
namespace {

constexpr int kPagingRows = 22;  // rows before the More prompt
constexpr std::string_view kMore = "More (Y/n)? ";

}  // namespace

void ShowFileAsItStands(FileSystem& fs, const std::string& path, DoorOutput& out) {
  std::string bytes;
  const Status status = ReadShownFile(fs, path, &bytes);
  if (!status.ok()) {
    out.Text(kYellowOnBlack, "Error :" + std::to_string(status.code()) + " File Not Found...");
    out.NewLine();
    return;
  }
  for (const TextLine& line : SplitTextLines(bytes)) {
    out.ToBoth(line.text);
    if (line.ended) out.ToBoth("\r\n");
  }
  out.FileShown();
}

void ShowFilePaged(FileSystem& fs, const std::string& path, DoorOutput& out, Colours text, int prompt_fg,
                   const std::function<DoorKey()>& next_key) {
  std::string bytes;
  if (!ReadShownFile(fs, path, &bytes).ok()) return;
  const std::vector<TextLine> lines = SplitTextLines(bytes);
  int rows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i].text;
    size_t start = 0;
    for (;;) {
      const size_t wait = line.find('\x01', start);
      const std::string_view part = line.substr(start, wait == std::string_view::npos ? std::string_view::npos : wait - start);
      if (!part.empty()) out.Text(text, part);
      if (wait == std::string_view::npos) break;
      // The display code 0x01: the caller has read this far; wait for ENTER.
      while (!next_key().Is(13)) {
      }
      rows = 0;
      start = wait + 1;
    }
    if (!lines[i].ended) break;
    out.NewLine();
    if (++rows >= kPagingRows && i + 1 < lines.size()) {
      out.Text(Colours{prompt_fg, text.bg}, kMore);
      DoorKey key;
      do {
        key = next_key();
      } while (key.Key.extended());
      const size_t n = kMore.size();
      out.ToBoth(std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
      if (UpperAscii(static_cast<char>(key.Key.code())) == 'N') break;
      rows = 0;
    }
  }
  out.FileShown();
}

}  // namespace tkw::doorkit
