#include "screen/ui.h"

#include <algorithm>

namespace tkw::screen {
namespace {

constexpr KeyEvent kEsc = KeyEvent::Of(Key::Char(27));

}  // namespace

Ui::Ui(KeySource* keys, Renderer* renderer) : keys_(keys), renderer_(renderer) {}

void Ui::Refresh() {
  if (renderer_ != nullptr) renderer_->Flush(screen_);
}

void Ui::SetIdleRoutine(std::function<void()> routine, int interval_ms) {
  idle_ = std::move(routine);
  idle_interval_ms_ = std::max(interval_ms, 1);
}

KeyEvent Ui::GetKey() {
  for (;;) {
    Refresh();
    if (input_closed_) return kEsc;
    // The idle routine may itself wait for a key; it is not run again from
    // inside itself.
    const bool idle = idle_ && !in_idle_;
    KeyEvent key;
    switch (keys_->Next(idle ? idle_interval_ms_ : -1, &key)) {
      case KeyWait::kKey:
        return key;
      case KeyWait::kClosed:
        input_closed_ = true;
        return kEsc;
      case KeyWait::kTimeout:
        if (idle) {
          in_idle_ = true;
          idle_();
          in_idle_ = false;
        }
        break;
    }
  }
}

bool Ui::WaitKeyFor(int ms) {
  Refresh();
  if (input_closed_) return true;
  return keys_->Waiting(std::max(ms, 0));
}

bool Ui::KeyPressed() {
  if (input_closed_) return true;
  return keys_->Waiting(0);
}

KeyEvent Ui::WaitAnyKey() {
  for (;;) {
    const KeyEvent event = GetKey();
    if (event.what != EventKind::kMouseReport) return event;
    if (event.mouse_action == term::MouseAction::kPress) return event;
    // Moves are remembered so the next relative move starts from here.
    TrackMouse(event);
  }
}

MouseStep Ui::TrackMouse(const KeyEvent& event) {
  MouseStep step;
  if (event.what != EventKind::kMouseReport) return step;
  if (event.mouse_action == term::MouseAction::kWheelUp) {
    step.rows = -1;
    return step;
  }
  if (event.mouse_action == term::MouseAction::kWheelDown) {
    step.rows = 1;
    return step;
  }
  const int column = event.column;
  const int row = event.row;
  if (mouse_row_ != 0 && event.mouse_action == term::MouseAction::kMove) {
    if (row != mouse_row_) {
      step.rows = row - mouse_row_;
    } else {
      step.columns = column - mouse_column_;
    }
  }
  mouse_column_ = column;
  mouse_row_ = row;
  return step;
}

}  // namespace tkw::screen
