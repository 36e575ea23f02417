// Forms that own their input fields: each field has a place, a picture, a
// bound value (a text, a byte or a word with a range), an optional help line
// for row 24 and optional routines of its own, and the form has optional
// on-enter and on-leave routines. RunForm edits the bound values in place until F10 or
// Esc.
//
// Pictures, one character per position: '*' takes any character, '!' any
// character with a..z turned to A..Z, '#' the digits and "-", ".", "E", "e".
// Any other picture character takes anything, like '*'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/ui.h"

namespace tkw::screen {

enum class FieldKind : uint8_t { kText, kByte, kWord };

// What a field edits. Numbers are read and stored through the accessors as
// plain integers; the form checks lo..hi before storing a typed number, but
// Alt-D and Alt-E store 0 without a check.
class FieldValue {
 public:
  FieldValue() = default;
  // A text of at most capacity characters.
  static FieldValue Text(std::string* text, size_t capacity);
  static FieldValue Text(std::function<std::string()> get, std::function<void(const std::string&)> set,
                         size_t capacity);
  static FieldValue Byte(uint8_t* value, int lo, int hi);
  static FieldValue Byte(std::function<uint8_t()> get, std::function<void(uint8_t)> set, int lo, int hi);
  static FieldValue Word(uint16_t* value, int lo, int hi);
  static FieldValue Word(std::function<uint16_t()> get, std::function<void(uint16_t)> set, int lo, int hi);

  FieldKind kind() const { return kind_; }
  bool is_number() const { return kind_ != FieldKind::kText; }
  size_t capacity() const { return capacity_; }
  long lo() const { return lo_; }
  long hi() const { return hi_; }
  bool bound() const { return static_cast<bool>(get_text_) || static_cast<bool>(get_number_); }

  // The bound value as the field shows it: a text as it is (cut to the
  // capacity), a number in decimal without leading zeros.
  std::string Load() const;
  // Stores a text (cut to the capacity) or a number (which the caller has
  // checked; kept to the kind's size).
  void StoreText(const std::string& text) const;
  void StoreNumber(long value) const;

 private:
  FieldKind kind_ = FieldKind::kText;
  size_t capacity_ = 0;
  long lo_ = 0;
  long hi_ = 0;
  std::function<std::string()> get_text_;
  std::function<void(const std::string&)> set_text_;
  std::function<long()> get_number_;
  std::function<void(long)> set_number_;
};

// Field numbers that the moves lead to; 0 means "stay".
struct Neighbours {
  int up = 0;
  int down = 0;
  int left = 0;   // Shift-Tab, Ctrl-Left
  int right = 0;  // Enter, Ctrl-Right
};

// Run when a field becomes active, or is left.
using FieldHook = std::function<void()>;

// A field as a form is given it: where it is, what it takes, what it edits,
// its help line (shown centred on row 24 while active; empty: none), and
// routines of its own for what it shows while active (a help box, a chart).
//
// A text field given answers takes only those: the first letter of an
// answer (either case) puts that whole answer in the field, where the
// cursor stays; any other key that would change the text is refused and the
// field keeps what it shows. Emptying it (Alt-D, Alt-E) puts in its last
// answer, so the field always shows one answer, the one that is stored.
// The answers' first letters differ, and each fits the field.
struct FieldSpec {
  Place at;
  std::string picture;  // its length is the field's width
  FieldValue value;
  std::string help = {};
  FieldHook on_enter = {};
  FieldHook on_leave = {};
  std::vector<std::string> answers = {};
};

struct FormField {
  int number = 0;
  Place at;
  std::string picture;
  FieldValue value;
  Neighbours neighbours;
  std::string help;
  FieldHook on_enter;
  FieldHook on_leave;
  std::vector<std::string> answers;  // empty: any text the picture takes

  int width() const { return static_cast<int>(picture.size()); }
  bool is_choice() const { return !answers.empty(); }
};

// Called with the field's number.
using FieldRoutine = std::function<void(int field)>;

// The colours of a form's fields and its messages on row 24.
struct FormColors {
  uint8_t inactive = Attr(0, 3);
  uint8_t active = Attr(15, 1);
  uint8_t message = Attr(15, 1);
  int message_row = 24;
};

// A form owns its fields, numbered 1, 2, ... in the order they are added,
// which is also their order for the moves: up and left lead to the previous
// field, down and right to the next, wrapping from the last to the first.
class Form {
 public:
  Form() = default;

  // Adds a field and returns its number; 0 (and nothing added) for an empty
  // picture. A picture wider than the screen is cut to it.
  int Add(FieldSpec wanted);
  void SetOnEnter(FieldRoutine routine) { on_enter_ = std::move(routine); }
  void SetOnLeave(FieldRoutine routine) { on_leave_ = std::move(routine); }
  // Set, a text field narrower than what its value holds (a path in a
  // 40-column field of a 64-character record) no longer passes on to the
  // next field when full: a further character is a text longer than the
  // field, the routine is called (to say so) and the field gets its stored
  // text back, so a cut text is never taken.
  void SetOnOverflow(FieldRoutine routine) { on_overflow_ = std::move(routine); }
  void SetColors(const FormColors& colors) { colors_ = colors; }

  int field_count() const { return static_cast<int>(fields_.size()); }
  // number 1..field_count(); nullptr otherwise.
  const FormField* field(int number) const;
  const FormColors& colors() const { return colors_; }
  const FieldRoutine& on_enter() const { return on_enter_; }
  const FieldRoutine& on_leave() const { return on_leave_; }
  const FieldRoutine& on_overflow() const { return on_overflow_; }

 private:
  std::vector<FormField> fields_;
  FieldRoutine on_enter_;
  FieldRoutine on_leave_;
  FieldRoutine on_overflow_;
  FormColors colors_;
};

enum class FormEnd : uint8_t { kF10, kEsc };

// Runs the form from field first (1 when out of range) until F10 or Esc; a
// form with no field ends at once with kEsc.
FormEnd RunForm(Ui& ui, Form& form, int first_field = 1);

// The messages of the number check, exactly as shown on row 24.
inline constexpr char kInvalidNumberMessage[] = "Invalid number - press any key ... and make correction!";
std::string RangeMessage(long lo, long hi);
inline constexpr char kEraseAllPrompt[] = "Erase all entries!  Are you sure? (Y/N)";

// The result of checking a number field's text.
enum class NumberCheck : uint8_t { kOk, kNotANumber, kOutOfRange };
// An empty text counts as 0 (the empty value Alt-D stores), so a range
// from 0 lets it pass. *value is set when the text is a number.
NumberCheck CheckNumber(const std::string& text, long lo, long hi, long* value);

}  // namespace tkw::screen
