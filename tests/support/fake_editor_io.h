// A recording stand-in for the door kit under the editor: keys come from a
// script (the sysop's local keys answered as the kit answers them), and
// everything sent is kept both as the caller's byte stream and as an 80 x 25
// screen. The editor maps its own keys; the door's commands it hands on are
// recorded.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ansi.h"
#include "door/editor.h"
#include "door/screen_routines.h"
#include "doorkit/doorkit.h"
#include "term/keys.h"

namespace tkw::door::testing {

// The door ended; carries the exit code out of the key loop.
struct DoorEnded {
  int code;
};
// The script ran dry while the editor waited for a key.
struct OutOfKeys {};

class FakeEditorIo : public EditorIo {
 public:
  FakeEditorIo() {
    for (auto& row : screen) row.fill(' ');
  }

  // Type queues each byte as an arrival of its own; Burst queues the bytes
  // as one arrival, as a paste or a line-mode client sends them. A purge
  // (before a question) throws away the rest of the arrival it meets.
  // Type and Burst are the local keyboard's; Local is a local extended key.
  void Type(std::string_view text) {
    for (char c : text) chunks.push_back({LocalChar(c)});
  }
  void Burst(std::string_view bytes) {
    std::deque<doorkit::DoorKey> chunk;
    for (char c : bytes) chunk.push_back(LocalChar(c));
    chunks.push_back(chunk);
  }
  void Local(std::uint8_t scan) { chunks.push_back({doorkit::DoorKey{term::Key::Extended(scan), true}}); }
  // Bytes from the caller's line.
  void Remote(std::string_view text) {
    for (char c : text) chunks.push_back({doorkit::DoorKey{term::Key::Char(static_cast<std::uint8_t>(c)), false}});
  }

  void GotoXY(Place at) override {
    if (at.row > 25 || at.column > 80) return;
    bytes += AnsiGotoXY(at);
    cur_row = at.row;
    cur_col = at.column;
  }
  void SetColor(Colours colours) override { bytes += ColorSeq(colours); }
  void Write(Colours colours, std::string_view text) override {
    if (!last_colours || *last_colours != colours) {
      bytes += ColorSeq(colours);
      last_colours = colours;
    }
    bytes += text;
    for (char c : text) Put(c);
  }
  void WriteAt(Place at, Colours colours, std::string_view text) override {
    GotoXY(at);
    Write(colours, text.substr(0, 80));
  }
  void Backspace(char c) override {
    bytes += '\b';
    bytes += c;
    bytes += '\b';
    if (cur_col > 1) --cur_col;
    Put(c);
    if (cur_col > 1) --cur_col;
  }
  void ShowPromptLine(bool wait, std::string_view text) override {
    prompts.emplace_back(text);
    bytes += "\x1b[23;1H\x1b[K";
    screen[22].fill(' ');
    cur_row = 23;
    cur_col = 1;
    Write(kPromptColours, text);
    if (wait) {
      GetKey();
      // The kit's purge after the key: what was typed with it goes.
      if (!chunks.empty()) chunks.front().clear();
    }
  }
  // The next scripted key, with the kit's one filter in front: a local key
  // of the sysop's table is carried out here, as the kit does in its wait.
  // The editor's own keys reach the editor, which maps them itself.
  doorkit::DoorKey GetKey() override {
    for (;;) {
      while (!chunks.empty() && chunks.front().empty()) chunks.pop_front();
      if (chunks.empty()) throw OutOfKeys{};
      const doorkit::DoorKey key = chunks.front().front();
      chunks.front().pop_front();
      if (key.Local && sysop_on && RunSysopKey(key.Key)) continue;
      return key;
    }
  }
  void SetSysopKeysOn(bool on) override { sysop_on = on; }
  void RunDoorCommand(EditorCommand command) override {
    door_commands.push_back(command);
    if (command == EditorCommand::kSave && on_save) on_save();
  }
  [[noreturn]] void EndDoor(int code) override { throw DoorEnded{code}; }

  // The editor's window rows as shown on the fake screen.
  std::string ScreenText(int row, int from, int to) const {
    return std::string(screen[static_cast<std::size_t>(row - 1)].data() + from - 1,
                       static_cast<std::size_t>(to - from + 1));
  }

  EditSession* session = nullptr;
  std::function<void()> on_save;  // Ctrl-Z
  std::deque<std::deque<doorkit::DoorKey>> chunks;
  std::string bytes;
  std::vector<std::string> prompts;
  std::array<std::array<char, 80>, 25> screen{};
  int cur_row = 1;
  int cur_col = 1;
  std::optional<Colours> last_colours;  // none before the first write
  bool sysop_on = true;
  std::vector<EditorCommand> door_commands;  // handed to RunDoorCommand, in order

 private:
  // The kit's bytes for the colours, never blinking, as DoorSetColor and
  // DoorWrite send them for the editor.
  static std::string ColorSeq(Colours colours) { return doorkit::DoorColorSequence(Colours{colours.fg, colours.bg}); }
  void Put(char c) {
    if (cur_row >= 1 && cur_row <= 25 && cur_col >= 1 && cur_col <= 80) {
      screen[static_cast<std::size_t>(cur_row - 1)][static_cast<std::size_t>(cur_col - 1)] = c;
    }
    if (cur_col < 80) ++cur_col;
  }
  // A key of the sysop's table, carried out as the door's RunEditorCommand
  // does it: the include on the session, the hang-up as the end.
  bool RunSysopKey(term::Key key) {
    if (session == nullptr) return false;
    const EditorCommand* command = EditorSysopKeys().Find(key);
    if (command == nullptr) return false;
    if (const SessionHandler step = EditorStepOf(*command)) {
      step(*session);
    } else if (*command == EditorCommand::kHangUp) {
      throw DoorEnded{0};
    }
    return true;
  }
  static doorkit::DoorKey LocalChar(char c) { return doorkit::DoorKey{term::Key::Char(static_cast<std::uint8_t>(c)), true}; }
};

}  // namespace tkw::door::testing
