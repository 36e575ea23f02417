// The three drop-file formats the kit reads. BBS packages write these files
// in every state of repair, so each field is taken defensively: a missing
// line or a number that is no number stops the run with a report naming the
// line, and no text is longer than its field.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/text.h"
#include "doorkit/dropfile.h"

namespace tkw::doorkit {
namespace {

constexpr size_t kNameSize = 35;
constexpr size_t kLocationSize = 255;

// Drop files written by hand or by other BBSes pad their values with
// spaces and tabs.
std::string_view TrimBlanks(std::string_view text) { return Trim(text, " \t"); }

// The port a COM line names: "COM1" to "COM4" (tested in that order, letter
// case matters) are ports 0-3; "COM0" or anything else leaves port 0. The
// port says nothing of who is calling: a BBS on Linux writes COM0 for a
// caller on standard input and output too.
void ReadComField(std::string_view line, DoorCaller* data) {
  if (line.find("COM0") != std::string_view::npos) return;
  for (int port = 1; port <= 4; ++port) {
    if (line.find("COM" + std::to_string(port)) != std::string_view::npos) {
      data->ComPort = static_cast<uint8_t>(port - 1);
      return;
    }
  }
}

// Whether a line names a serial port as DOOR.SYS writers put it on line 1:
// "COM1:" in the published form, "COM1" without the colon (WWIV), any
// letter case, blanks around it.
bool IsPortLine(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (!t.empty() && t.back() == ':') t.remove_suffix(1);
  if (t.size() < 4 || t.size() > 6 || UpperCase(t.substr(0, 3)) != "COM") return false;
  t.remove_prefix(3);
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JoinName(const std::string& first, const std::string& last) {
  return last.empty() ? first : first + " " + last;
}

}  // namespace

const std::string* DropFileLines::Get(size_t n) {
  if (n == 0 || n > lines_.size()) {
    if (status_.ok()) {
      status_ = Status::Error(kDropFileShortRead, path_, "drop file ends before line " + std::to_string(n));
    }
    return nullptr;
  }
  return &lines_[n - 1];
}

std::string DropFileLines::Text(size_t n) {
  const std::string* line = Get(n);
  return line ? DropFileText(*line) : std::string();
}

long DropFileLines::Number(size_t n, long lo, long hi) {
  const std::string* line = Get(n);
  if (!line) return 0;
  std::string_view text = TrimBlanks(*line);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (status_.ok()) {
      status_ = Status::Error(kInvalidNumericFormat, path_,
                              "line " + std::to_string(n) + " is not a number: \"" + Cut(*line, 40) + "\"");
    }
    return 0;
  }
  long value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > 1'000'000'000L) break;  // far beyond any range asked for
  }
  if (negative) value = -value;
  return std::clamp(value, lo, hi);
}

std::string ProperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  bool word_start = true;
  for (char& c : out) {
    if (c == ' ') {
      word_start = true;
    } else if (word_start && c >= 'a' && c <= 'z') {
      c = UpperAscii(c);
      word_start = false;
    }
  }
  return out;
}

std::string NameCase(std::string_view name) {
  std::string out(name);
  bool word_start = true;
  for (char& c : out) {
    c = word_start ? UpperAscii(c) : LowerAscii(c);
    word_start = (c == ' ' || c == '-');
  }
  return out;
}

namespace {

// The file name of a path, without its directory or drive.
std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

DropFileKind DropFileKindOf(std::string_view drop_file_path) {
  const std::string name = UpperCase(FileNameOf(drop_file_path));
  if (name == "DOOR.SYS") return DropFileKind::kDoorSys;
  if (name == "DOOR32.SYS") return DropFileKind::kDoor32Sys;
  return DropFileKind::kDorinfo;
}

std::string DorinfoNodeOf(std::string_view drop_file_path) {
  const std::string name = UpperCase(FileNameOf(drop_file_path));
  const bool node_file = name.size() == 12 && name.starts_with("DORINFO") && name.ends_with(".DEF") &&
                         ((name[7] >= '0' && name[7] <= '9') || (name[7] >= 'A' && name[7] <= 'Z'));
  return node_file ? name.substr(7, 1) : std::string();
}

std::vector<std::string> DropFileCandidates(const std::string& drop_file_path) {
  if (DropFileKindOf(drop_file_path) != DropFileKind::kDorinfo) return {drop_file_path};
  const std::string first_node = drop_file_path.substr(0, drop_file_path.size() - FileNameOf(drop_file_path).size()) +
                                 "DORINFO1.DEF";
  const std::string name = UpperCase(FileNameOf(drop_file_path));
  const bool node_file = name.size() == 12 && name.starts_with("DORINFO") && name.ends_with(".DEF") &&
                         ((name[7] >= '0' && name[7] <= '9') || (name[7] >= 'A' && name[7] <= 'Z'));
  if (!node_file) return {first_node};
  // A BBS that names DORINFO1.DEF for every node keeps working as before.
  if (name[7] == '1') return {drop_file_path};
  return {drop_file_path, first_node};
}

std::string DropFileText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsControlByte(c)) out += c;
  }
  return out;
}

Status ParseDorinfo(const std::vector<std::string>& lines, const std::string& path, DoorCaller* data) {
  DropFileLines in(lines, path);
  DoorCaller d;
  d.BbsName = Cut(in.Text(1), kNameSize);
  d.SysopName = Cut(JoinName(in.Text(2), in.Text(3)), kNameSize);
  if (const std::string* com = in.Get(4)) ReadComField(*com, &d);
  d.BaudText = Cut(in.Text(5), kNameSize);
  d.UserName = Cut(NameCase(JoinName(in.Text(7), in.Text(8))), kNameSize);
  d.Location = Cut(in.Text(9), kLocationSize);
  if (const std::string* graphics = in.Get(10)) d.Ansi = TrimBlanks(*graphics) == "0" ? 0 : 1;
  d.Security = static_cast<int16_t>(in.Number(11, INT16_MIN, INT16_MAX));
  d.MinutesLeft = static_cast<int16_t>(in.Number(12, INT16_MIN, INT16_MAX));
  if (!in.status().ok()) return in.status();
  *data = d;
  return Status::Ok();
}

namespace {

// The full form's last line read (graphics) and the short form's line count.
constexpr size_t kFullDoorSysLines = 20;
constexpr size_t kShortDoorSysLines = 5;

// A node number as a drop file gives it: digits alone, without leading
// zeros; anything else names no node (the line is not checked otherwise,
// as no BBS relies on the door reading it).
std::string NodeOf(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  const auto first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string("0") : std::string(text.substr(first));
}

Status ParseFullDoorSys(DropFileLines& in, DoorCaller& d) {
  d.Node = NodeOf(in.Text(4));
  if (const std::string* port = in.Get(1)) ReadComField(*port, &d);
  d.BaudText = Cut(in.Text(5) + " BAUD,N,8,1", kNameSize);
  d.UserName = Cut(NameCase(in.Text(10)), kNameSize);
  d.Location = Cut(in.Text(11), kLocationSize);
  d.Security = static_cast<int16_t>(in.Number(15, INT16_MIN, INT16_MAX));
  d.MinutesLeft = static_cast<int16_t>(in.Number(19, INT16_MIN, INT16_MAX));
  if (const std::string* graphics = in.Get(kFullDoorSysLines)) {
    d.Ansi = std::string_view("GR").substr(0, graphics->size()) == *graphics ? 1 : 0;
  }
  return in.status();
}

// The short form: name, port number, baud, minutes, graphics.
Status ParseShortDoorSys(DropFileLines& in, const std::string& path, DoorCaller& d) {
  d.UserName = Cut(in.Text(1), kNameSize);
  const long port = in.Number(2, -1, 255);
  if (in.status().ok() && port < 0) {
    return Status::Error(kInvalidNumericFormat, path, "line 2 is no port number");
  }
  // Port n is COMn, as the other formats say it.
  if (port > 0) d.ComPort = static_cast<uint8_t>(std::min(port - 1, 3L));
  d.BaudText = Cut(in.Text(3) + " BAUD,N,8,1", kNameSize);
  d.MinutesLeft = static_cast<int16_t>(in.Number(4, INT16_MIN, INT16_MAX));
  if (const std::string* graphics = in.Get(kShortDoorSysLines)) {
    d.Ansi = (*graphics == "G" || graphics->empty()) ? 1 : 0;
  }
  d.Location = "Unknown";
  d.Security = 0;
  return in.status();
}

}  // namespace

Status ParseDoorSys(const std::vector<std::string>& lines, const std::string& path, DoorCaller* data) {
  DropFileLines in(lines, path);
  DoorCaller d;
  d.BbsName = "BBS";
  d.SysopName = "Sysop";
  // The form is told by what the file holds, never by one character: a
  // port on line 1 (with or without its colon) or the full form's lines
  // make the full form, whose fields must then be there and parse; five
  // lines at most make the short form. Trailing empty lines count for
  // neither. Anything else is no DOOR.SYS this door can read, and is
  // refused rather than read as some other caller.
  size_t count = lines.size();
  while (count > 0 && TrimBlanks(lines[count - 1]).empty()) --count;
  Status status;
  if (count == 0) {
    status = Status::Error(kDropFileShortRead, path, "drop file ends before line 1");
  } else if (IsPortLine(lines[0]) || count >= kFullDoorSysLines) {
    status = ParseFullDoorSys(in, d);
  } else if (count <= kShortDoorSysLines) {
    status = ParseShortDoorSys(in, path, d);
  } else {
    status = Status::Error(kInvalidNumericFormat, path,
                           "fits neither DOOR.SYS form: " + std::to_string(count) +
                               " lines and no port on line 1 (the short form has 5 lines, the full form names "
                               "its port on line 1 and has 52)");
  }
  if (!status.ok()) return status;
  *data = d;
  return Status::Ok();
}

Status ParseDoor32Sys(const std::vector<std::string>& lines, const std::string& path, DoorCaller* data) {
  DropFileLines in(lines, path);
  DoorCaller d;
  d.SysopName = "Sysop";
  const long comm_type = in.Number(1, -1, 255);
  const long handle = in.Number(2, -1, INT32_MAX);
  d.BaudText = Cut(std::string(TrimBlanks(in.Text(3))) + " BAUD,N,8,1", kNameSize);
  d.BbsName = Cut(in.Text(4), kNameSize);
  d.UserName = Cut(NameCase(in.Text(6)), kNameSize);
  d.Security = static_cast<int16_t>(in.Number(8, INT16_MIN, INT16_MAX));
  d.MinutesLeft = static_cast<int16_t>(in.Number(9, INT16_MIN, INT16_MAX));
  const long emulation = in.Number(10, -1, 255);
  if (!in.status().ok()) return in.status();
  d.Node = NodeOf(in.Text(11));
  d.Location = "Unknown";
  d.Ansi = emulation == 0 ? 0 : 1;
  // Only a telnet caller (2) comes with a socket; the others use standard
  // input and output, as a native door does. Comm type 0 is no sysop at
  // the console: BBS packages on Linux write it for a caller on standard
  // input and output, so it is a caller like any other (only /L is local).
  d.SocketHandle = comm_type == 2 ? static_cast<int>(handle) : -1;
  *data = d;
  return Status::Ok();
}

Status ParseFixDropFile(const std::vector<std::string>& lines, const std::string& path, DoorCaller* data) {
  // FIX's own reading of the same lines: all twelve must be there before
  // any field counts.
  DropFileLines in(lines, path);
  if (in.Get(12) == nullptr) return in.status();
  DoorCaller d;
  d.Security = static_cast<int16_t>(in.Number(11, INT16_MIN, INT16_MAX));
  d.MinutesLeft = static_cast<int16_t>(in.Number(12, INT16_MIN, INT16_MAX));
  if (!in.status().ok()) return in.status();
  // Line 4 is not looked at: COM0 there is no sysop at the console
  // either, only /L is local.
  d.BaudText = Cut(in.Text(5), kNameSize);
  d.UserName = Cut(ProperCase(in.Text(7) + " " + in.Text(8)), kNameSize);
  d.Location = Cut(in.Text(9), kLocationSize);
  d.Ansi = 1;
  *data = std::move(d);
  return Status::Ok();
}

std::optional<EndReason> ReadDropFile(FileSystem& fs, const std::string& drop_file_path, DoorCaller* caller,
                                      std::string* found) {
  const std::string directory = DirectoryOf(drop_file_path);
  if (!directory.empty() && !fs.CanEnterDirectory(directory)) return EndReason::WithCode(exit_code::kDirectoryError);
  const std::vector<std::string> candidates = DropFileCandidates(drop_file_path);
  *found = candidates.front();
  const auto hit = std::find_if(candidates.begin(), candidates.end(), [&fs](const std::string& c) { return fs.Exists(c); });
  if (hit == candidates.end()) return EndReason::WithCode(exit_code::kDropFileMissing);
  // Reports name the file as it is spelt on disk, not as it was asked for.
  *found = fs.Resolve(*hit);
  std::vector<std::string> lines;
  Status status = ReadTextLines(fs, *found, &lines);
  if (status.ok()) {
    switch (DropFileKindOf(drop_file_path)) {
      case DropFileKind::kDoor32Sys: status = ParseDoor32Sys(lines, *found, caller); break;
      case DropFileKind::kDoorSys: status = ParseDoorSys(lines, *found, caller); break;
      case DropFileKind::kDorinfo: status = ParseDorinfo(lines, *found, caller); break;
    }
  }
  if (!status.ok()) return EndReason::Failed(status);
  // DORINFOn.DEF names its node by its n, when the file lacks a line for it.
  if (caller->Node.empty() && DropFileKindOf(drop_file_path) == DropFileKind::kDorinfo) {
    caller->Node = DorinfoNodeOf(*found);
  }
  return std::nullopt;
}

}  // namespace tkw::doorkit
