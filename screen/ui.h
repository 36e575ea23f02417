// The toolkit's working set: the cell model, where keys come from and what
// shows the model. Every widget takes a Ui&; the setup program owns one.
#pragma once

#include <functional>

#include "screen/input.h"
#include "screen/renderer.h"
#include "screen/screen.h"

namespace tkw::screen {

// How far a mouse report moved: one step per row or column crossed.
struct MouseStep {
  int rows = 0;     // negative up, positive down
  int columns = 0;  // negative left, positive right
};

class Ui {
 public:
  // keys must outlive the Ui; renderer may be null (tests on the model only).
  Ui(KeySource* keys, Renderer* renderer);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Sends the model's changes to the terminal (no-op without a renderer).
  void Refresh();

  // The keyboard's idle routine, run over and over while GetKey waits with
  // no key pressed: once after every interval_ms without a key. The wait
  // between runs is a poll with that time-out, never a busy loop. An empty
  // function removes it.
  void SetIdleRoutine(std::function<void()> routine, int interval_ms = 10);

  // Refreshes, then waits for one key (or mouse report), running the idle
  // routine meanwhile. When the input has ended every call returns Esc, so
  // every dialogue unwinds the way Esc takes it.
  KeyEvent GetKey();

  // Refreshes, then waits at most ms for a key to be waiting (not taking
  // it). For idle routines that pause; true as soon as a key is waiting.
  bool WaitKeyFor(int ms);

  // True when a key is waiting now.
  bool KeyPressed();

  // Waits for "any key": a key or a mouse button press; mouse moves and
  // releases do not count. Returns what was pressed.
  KeyEvent WaitAnyKey();

  // The move of a mouse report relative to the last report seen (the first
  // report only sets the position): each row is one step up or down, each
  // column one step left or right; when both changed only the rows count.
  // Wheel up and down count as one row up and down.
  MouseStep TrackMouse(const KeyEvent& event);

  bool input_closed() const { return input_closed_; }

 private:
  Screen screen_;
  KeySource* keys_;
  Renderer* renderer_;
  std::function<void()> idle_;
  int idle_interval_ms_ = 10;
  bool in_idle_ = false;
  bool input_closed_ = false;
  int mouse_column_ = 0;
  int mouse_row_ = 0;
};

// A press of this mouse button, as the widgets take one.
inline bool IsMousePress(const KeyEvent& event, uint8_t button) {
  return event.what == EventKind::kMouseReport && event.mouse_action == term::MouseAction::kPress &&
         event.mouse_button == button;
}

}  // namespace tkw::screen
