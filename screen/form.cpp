#include "screen/form.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/text.h"
#include "screen/widgets.h"

namespace tkw::screen {

// ---- FieldValue ----

FieldValue FieldValue::Text(std::string* text, size_t capacity) {
  return Text([text] { return *text; }, [text](const std::string& s) { *text = s; }, capacity);
}

FieldValue FieldValue::Text(std::function<std::string()> get, std::function<void(const std::string&)> set,
                            size_t capacity) {
  FieldValue v;
  v.kind_ = FieldKind::kText;
  v.capacity_ = capacity;
  v.get_text_ = std::move(get);
  v.set_text_ = std::move(set);
  return v;
}

FieldValue FieldValue::Byte(uint8_t* value, int lo, int hi) {
  return Byte([value] { return *value; }, [value](uint8_t b) { *value = b; }, lo, hi);
}

FieldValue FieldValue::Byte(std::function<uint8_t()> get, std::function<void(uint8_t)> set, int lo, int hi) {
  FieldValue v;
  v.kind_ = FieldKind::kByte;
  v.capacity_ = 3;
  v.lo_ = lo;
  v.hi_ = hi;
  v.get_number_ = [get = std::move(get)] { return static_cast<long>(get()); };
  v.set_number_ = [set = std::move(set)](long n) { set(static_cast<uint8_t>(std::clamp(n, 0L, 255L))); };
  return v;
}

FieldValue FieldValue::Word(uint16_t* value, int lo, int hi) {
  return Word([value] { return *value; }, [value](uint16_t w) { *value = w; }, lo, hi);
}

FieldValue FieldValue::Word(std::function<uint16_t()> get, std::function<void(uint16_t)> set, int lo, int hi) {
  FieldValue v;
  v.kind_ = FieldKind::kWord;
  v.capacity_ = 5;
  v.lo_ = lo;
  v.hi_ = hi;
  v.get_number_ = [get = std::move(get)] { return static_cast<long>(get()); };
  v.set_number_ = [set = std::move(set)](long n) { set(static_cast<uint16_t>(std::clamp(n, 0L, 65535L))); };
  return v;
}

std::string FieldValue::Load() const {
  if (kind_ == FieldKind::kText) {
    if (!get_text_) return std::string();
    std::string text = get_text_();
    if (text.size() > capacity_) text.resize(capacity_);
    return text;
  }
  if (!get_number_) return std::string();
  return std::to_string(get_number_());
}

void FieldValue::StoreText(const std::string& text) const {
  if (set_text_) set_text_(text.size() > capacity_ ? text.substr(0, capacity_) : text);
}

void FieldValue::StoreNumber(long value) const {
  if (set_number_) set_number_(value);
}

// ---- Form ----

int Form::Add(FieldSpec wanted) {
  if (wanted.picture.empty()) return 0;
  // Wider than the screen cannot be shown or edited sensibly.
  if (wanted.picture.size() > static_cast<size_t>(kColumns)) wanted.picture.resize(kColumns);
  FormField f;
  f.number = field_count() + 1;
  f.at = wanted.at;
  f.picture = std::move(wanted.picture);
  f.value = std::move(wanted.value);
  f.help = std::move(wanted.help);
  f.on_enter = std::move(wanted.on_enter);
  f.on_leave = std::move(wanted.on_leave);
  if (!f.value.is_number()) f.answers = std::move(wanted.answers);
  fields_.push_back(std::move(f));
  // The moves follow the order the fields were added in, wrapping.
  const int count = field_count();
  for (FormField& field : fields_) {
    const int prev = field.number == 1 ? count : field.number - 1;
    const int next = field.number == count ? 1 : field.number + 1;
    field.neighbours = Neighbours{prev, next, prev, next};
  }
  return count;
}

const FormField* Form::field(int number) const {
  if (number < 1 || number > field_count()) return nullptr;
  return &fields_[static_cast<size_t>(number - 1)];
}

// ---- Number checks ----

std::string RangeMessage(long lo, long hi) {
  return "Error value must be in the range " + std::to_string(lo) + " to " + std::to_string(hi) +
         " - press any key & correct";
}

NumberCheck CheckNumber(const std::string& text, long lo, long hi, long* value) {
  long n = 0;
  if (!text.empty()) {
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) i = 1;
    if (i == text.size()) return NumberCheck::kNotANumber;
    // Saturates: a long run of digits is simply far out of range.
    constexpr long kLimit = std::numeric_limits<long>::max() / 10 - 10;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return NumberCheck::kNotANumber;
      if (n < kLimit) n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
  }
  *value = n;
  return n < lo || n > hi ? NumberCheck::kOutOfRange : NumberCheck::kOk;
}

// ---- RunForm ----

namespace {

namespace scan = term::scan;

bool Accepts(char picture, uint8_t ch) {
  if (picture == '#') return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == 'E' || ch == 'e';
  return true;
}

// One run of a form: the texts being edited, the active field and the
// cursor, and what row 24 held before the active field's help went up.
class FormRun {
 public:
  FormRun(Ui& ui, Form& form) : ui_(ui), form_(form), screen_(ui.screen()) {}

  FormEnd Run(int first) {
    const int start = FirstUsable(first);
    if (start == 0) return FormEnd::kEsc;
    const bool was_visible = screen_.cursor_visible();
    texts_.assign(static_cast<size_t>(form_.field_count()), std::string());
    for (int n = 1; n <= form_.field_count(); ++n) {
      if (Usable(n)) Text(n) = Limited(n, Field(n).value.Load());
    }
    for (int n = 1; n <= form_.field_count(); ++n) {
      if (Usable(n)) Draw(n, false);
    }
    insert_ = true;
    active_ = start;
    Enter(start);
    const FormEnd end = Loop();
    HideHelp();
    screen_.SetCursorVisible(was_visible);
    return end;
  }

 private:
  bool Usable(int n) const {
    const FormField* f = form_.field(n);
    return f != nullptr;
  }
  int FirstUsable(int first) const {
    if (Usable(first)) return first;
    for (int n = 1; n <= form_.field_count(); ++n) {
      if (Usable(n)) return n;
    }
    return 0;
  }
  const FormField& Field(int n) const { return *form_.field(n); }
  std::string& Text(int n) { return texts_[static_cast<size_t>(n - 1)]; }
  // The most characters the field takes: its width, or less for a text of
  // smaller capacity.
  size_t Limit(int n) const {
    const FormField& f = Field(n);
    size_t limit = static_cast<size_t>(f.width());
    if (!f.value.is_number() && f.value.bound()) limit = std::min(limit, f.value.capacity());
    return limit;
  }
  std::string Limited(int n, std::string text) const {
    if (text.size() > Limit(n)) text.resize(Limit(n));
    return text;
  }

  void Draw(int n, bool active) {
    const FormField& f = Field(n);
    std::string shown = Text(n);
    shown.resize(static_cast<size_t>(f.width()), ' ');
    screen_.WriteAttr(f.at, active ? form_.colors().active : form_.colors().inactive, shown);
  }

  // Where the cursor goes in the active field: never past its last cell.
  void ClampCursor() {
    const size_t last = static_cast<size_t>(Field(active_).width() - 1);
    pos_ = std::min({pos_, Text(active_).size(), last});
  }
  void PlaceCursorAfterText() {
    pos_ = Text(active_).size();
    ClampCursor();
  }
  void ShowCursor() {
    const FormField& f = Field(active_);
    ClampCursor();
    screen_.SetCursor({f.at.column + static_cast<int>(pos_), f.at.row});
    screen_.SetCursorShape(insert_ ? CursorShape::kUnderline : CursorShape::kBlock);
    screen_.SetCursorVisible(true);
  }

  void ShowHelp(int n) {
    const std::string& help = Field(n).help;
    if (help.empty()) return;
    help_row_ = screen_.Save();
    help_shown_ = true;
    screen_.WriteAttr({CenteredColumn(help.size()), form_.colors().message_row}, form_.colors().message, help);
  }
  void HideHelp() {
    if (!help_shown_) return;
    const int row = form_.colors().message_row;
    screen_.RestoreRows(help_row_, row, row);
    help_shown_ = false;
  }

  // A message centred on row 24 over the row as it was before the help
  // line, so no part of a longer help line shows around it. After one key
  // the row is put back as it was.
  KeyEvent Message(const std::string& text) {
    const int row = form_.colors().message_row;
    const SavedScreen before = screen_.Save();
    if (help_shown_) screen_.RestoreRows(help_row_, row, row);
    screen_.WriteAttr({CenteredColumn(text.size()), row}, form_.colors().message, text);
    const KeyEvent event = ui_.WaitAnyKey();
    screen_.RestoreRows(before, row, row);
    return event;
  }

  // The check before the active field's text is stored; true when it may be.
  bool Check() {
    const FormField& f = Field(active_);
    if (!f.value.is_number()) return true;
    long value = 0;
    const NumberCheck check = CheckNumber(Text(active_), f.value.lo(), f.value.hi(), &value);
    if (check == NumberCheck::kOk) return true;
    const KeyEvent event = Message(check == NumberCheck::kNotANumber ? std::string(kInvalidNumberMessage)
                                                                     : RangeMessage(f.value.lo(), f.value.hi()));
    // The right button is the form's Esc, here as everywhere.
    if (event.key.Is(27) || IsMousePress(event, 2)) {
      Text(active_) = Limited(active_, f.value.Load());
      Draw(active_, true);
      PlaceCursorAfterText();
    }
    return false;
  }

  void Store(int n) {
    const FormField& f = Field(n);
    if (!f.value.is_number()) {
      f.value.StoreText(Text(n));
      return;
    }
    long value = 0;
    if (CheckNumber(Text(n), std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), &value) ==
        NumberCheck::kOk) {
      f.value.StoreNumber(value);
    }
  }

  void StoreEmpty(int n) {
    Text(n).clear();
    const FormField& f = Field(n);
    if (f.is_choice()) {
      Text(n) = Limited(n, f.answers.back());
      f.value.StoreText(Text(n));
    } else if (f.value.is_number()) {
      f.value.StoreNumber(0);
    } else {
      f.value.StoreText(std::string());
    }
  }

  void Enter(int n) {
    active_ = n;
    if (form_.on_enter()) form_.on_enter()(n);
    if (Field(n).on_enter) Field(n).on_enter();
    Draw(n, true);
    ShowHelp(n);
    PlaceCursorAfterText();
  }

  void Leave() {
    Draw(active_, false);
    HideHelp();
    if (form_.on_leave()) form_.on_leave()(active_);
    if (Field(active_).on_leave) Field(active_).on_leave();
  }

  void MoveTo(int target) {
    if (!Usable(target)) return;
    if (!Check()) return;
    Store(active_);
    Leave();
    Enter(target);
  }

  // A field that refuses a text longer than itself (Form::SetOnOverflow).
  bool RefusesOverflow(int n) const {
    const FormField& f = Field(n);
    return form_.on_overflow() && !f.value.is_number() && f.value.capacity() > static_cast<size_t>(f.width());
  }

  // A choice field's key: the answer it is the first letter of, or nothing.
  void Choose(uint8_t ch) {
    const FormField& f = Field(active_);
    const char letter = UpperAscii(static_cast<char>(ch));
    for (const std::string& answer : f.answers) {
      if (answer.empty() || UpperAscii(answer[0]) != letter) continue;
      Text(active_) = Limited(active_, answer);
      Draw(active_, true);
      PlaceCursorAfterText();
      return;
    }
  }

  void Type(uint8_t ch) {
    const FormField& f = Field(active_);
    if (f.is_choice()) {
      Choose(ch);
      return;
    }
    std::string& text = Text(active_);
    if (RefusesOverflow(active_) && text.size() >= Limit(active_) && (insert_ || pos_ >= text.size())) {
      form_.on_overflow()(active_);
      text = Limited(active_, f.value.Load());
      Draw(active_, true);
      PlaceCursorAfterText();
      return;
    }
    if (pos_ >= static_cast<size_t>(f.width())) return;
    const char picture = f.picture[pos_];
    if (!Accepts(picture, ch)) return;
    if (picture == '!') ch = static_cast<uint8_t>(UpperAscii(static_cast<char>(ch)));
    const size_t limit = Limit(active_);
    if (insert_) {
      if (text.size() >= limit) return;
      text.insert(pos_, 1, static_cast<char>(ch));
      ++pos_;
      Draw(active_, true);
      if (text.size() >= limit && !RefusesOverflow(active_)) {
        MoveTo(f.neighbours.right);
        return;
      }
    } else {
      if (pos_ < text.size()) {
        text[pos_] = static_cast<char>(ch);
      } else if (text.size() < limit) {
        text.push_back(static_cast<char>(ch));
      } else {
        return;
      }
      ++pos_;
      Draw(active_, true);
    }
    ClampCursor();
  }

  void EraseAll() {
    const Key key = Message(kEraseAllPrompt).key;
    if (!key.Is('Y') && !key.Is('y')) return;
    for (int n = 1; n <= form_.field_count(); ++n) {
      if (Usable(n)) StoreEmpty(n);
    }
    Leave();
    for (int n = 1; n <= form_.field_count(); ++n) {
      if (Usable(n)) Draw(n, false);
    }
    Enter(FirstUsable(1));
  }

  // One move per step of a mouse report, stopping where a field's check
  // keeps it active.
  void MouseMoves(int steps, int Neighbours::*back, int Neighbours::*forward) {
    for (int i = 0; i < std::abs(steps); ++i) {
      const int before = active_;
      const Neighbours& nb = Field(active_).neighbours;
      MoveTo(steps < 0 ? nb.*back : nb.*forward);
      if (active_ == before) break;
    }
  }

  FormEnd Loop() {
    for (;;) {
      ShowCursor();
      const KeyEvent event = ui_.GetKey();
      const Key key = event.key;
      const Neighbours& nb = Field(active_).neighbours;
      if (event.what == EventKind::kMouseReport) {
        if (IsMousePress(event, 0)) {
          MoveTo(nb.right);
        } else if (IsMousePress(event, 2)) {
          return FormEnd::kEsc;
        } else {
          const MouseStep step = ui_.TrackMouse(event);
          MouseMoves(step.rows, &Neighbours::up, &Neighbours::down);
          MouseMoves(step.columns, &Neighbours::left, &Neighbours::right);
        }
        continue;
      }
      if (key.plain()) {
        switch (key.code()) {
          case 27: return FormEnd::kEsc;
          case 13: MoveTo(nb.right); break;
          case 8:
            if (pos_ > 0 && !Field(active_).is_choice()) {
              Text(active_).erase(--pos_, 1);
              Draw(active_, true);
            }
            break;
          default:
            if (key.code() >= 1 && key.code() <= 126) Type(key.code());
            break;
        }
        continue;
      }
      switch (key.code()) {
        case scan::kLeft: if (pos_ > 0) --pos_; break;
        case scan::kRight: ++pos_; break;  // clamped to the text when shown
        case scan::kHome: pos_ = 0; break;
        case scan::kEnd: PlaceCursorAfterText(); break;
        case scan::kDel:
          if (pos_ < Text(active_).size() && !Field(active_).is_choice()) {
            Text(active_).erase(pos_, 1);
            Draw(active_, true);
          }
          break;
        case scan::kIns: insert_ = !insert_; break;
        case scan::kUp: MoveTo(nb.up); break;
        case scan::kDown: MoveTo(nb.down); break;
        case scan::kShiftTab:
        case scan::kCtrlLeft: MoveTo(nb.left); break;
        case scan::kCtrlRight: MoveTo(nb.right); break;
        case scan::kAltD:
          StoreEmpty(active_);
          Draw(active_, true);
          pos_ = 0;
          if (Field(active_).is_choice()) PlaceCursorAfterText();
          break;
        case scan::kAltE: EraseAll(); break;
        case scan::kF10:
          if (Check()) {
            Store(active_);
            return FormEnd::kF10;
          }
          break;
        default: break;
      }
    }
  }

  Ui& ui_;
  Form& form_;
  Screen& screen_;
  std::vector<std::string> texts_;
  int active_ = 0;
  size_t pos_ = 0;
  bool insert_ = true;
  SavedScreen help_row_;
  bool help_shown_ = false;
};

}  // namespace

FormEnd RunForm(Ui& ui, Form& form, int first_field) { return FormRun(ui, form).Run(first_field); }

}  // namespace tkw::screen
