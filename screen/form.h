// Forms of numbered input fields: each field has a place, a picture, a
// bound value (a text, a byte or a word with a range), four neighbours, an
// optional help line for row 24, and the form has optional on-enter and
// on-leave routines. RunForm edits the bound values in place until F10 or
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

struct FormField {
  int number = 0;
  int column = 0;
  int row = 0;
  std::string picture;  // its length is the field's width
  FieldValue value;
  Neighbours neighbours;
  std::string help;  // shown centred on row 24 while active; empty: none
  bool placed = false;  // AddField has been called for this number

  int width() const { return static_cast<int>(picture.size()); }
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

class Form {
 public:
  Form() = default;

  // Makes room for fields 1..count (replacing any earlier fields).
  void CreateFields(int count);
  // Places field number (1..count) at a place with its picture and bound value. With
  // neighbours left at 0 the field links to the previous and next field,
  // wrapping at both ends (as LinkInOrder). Returns false (and changes
  // nothing) for a number outside 1..count or an empty picture.
  bool AddField(int number, Place at, std::string picture, FieldValue value, Neighbours neighbours = {});
  // The help line of a field; false for an unknown number.
  bool AddMessage(int number, std::string text);
  // Up and left lead to the previous field, down and right to the next,
  // wrapping from the last field to the first and back.
  void LinkInOrder();
  void SetOnEnter(FieldRoutine routine) { on_enter_ = std::move(routine); }
  void SetOnLeave(FieldRoutine routine) { on_leave_ = std::move(routine); }
  // Set, a text field narrower than what its value holds (a path in a
  // 40-column field of a 64-character record) no longer passes on to the
  // next field when full: a further character is a text longer than the
  // field, the routine is called (to say so) and the field gets its stored
  // text back, so a cut text is never taken.
  void SetOnOverflow(FieldRoutine routine) { on_overflow_ = std::move(routine); }
  void SetColors(const FormColors& colors) { colors_ = colors; }
  // Drops all fields and routines.
  void DisposeFields();

  int field_count() const { return static_cast<int>(fields_.size()); }
  // number 1..field_count(); nullptr otherwise.
  const FormField* field(int number) const;
  FormField* mutable_field(int number);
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

// Runs the form from field first (1 when out of range) until F10 or Esc.
// Fields that were never placed are skipped when drawing and cannot become
// active; a form with no placed field ends at once with kEsc.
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

// Several forms kept together, one of them active, for building them in the
// order a field-table toolkit works: CreateTables, then for each table
// ActivateTable, CreateFields, AddField..., AddMessage...
class FormTables {
 public:
  // Makes count empty forms (1..count) and activates form 1.
  void CreateTables(int count);
  // Makes form n (1..count) the one the calls below build; false otherwise.
  bool ActivateTable(int n);
  void CreateFields(int count) { Active().CreateFields(count); }
  bool AddField(int number, Place at, std::string picture, FieldValue value, Neighbours neighbours = {}) {
    return Active().AddField(number, at, std::move(picture), std::move(value), neighbours);
  }
  bool AddMessage(int number, std::string text) { return Active().AddMessage(number, std::move(text)); }
  // Releases every form.
  void DisposeFields();

  // The active form (an empty spare when there are no tables).
  Form& Active();
  // Form n (1..count); nullptr otherwise.
  Form* Table(int n);
  int table_count() const { return static_cast<int>(tables_.size()); }

 private:
  std::vector<Form> tables_;
  int active_ = 0;
  Form spare_;
};

}  // namespace tkw::screen
