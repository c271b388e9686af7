// Number texts and masks: how numbers become text on the screen, the
// printer and in the data files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "numbers/number_reading.h"

namespace kv {

// A value laid out by a mask: a number or a text.
using FormatValue = std::variant<double, std::string>;

// True for a control character (codes 0 to 31 and 127).
constexpr bool isControlCharacter(char c) {
  return static_cast<unsigned char>(c) < 32 || c == 127;
}
// Each control character of a text made a blank: how a text of the shop's
// data goes to a printer or to a command's output, where it must not act.
void blankControlCharacters(std::string& text);
// Whether a text holds a control character.
bool holdsControlCharacter(std::string_view text);

// The number text: at most 15 significant digits, no trailing zeros, no
// zero before the point (".35"), a minus sign for a negative value, the
// D exponent form where the plain form does not fit ("1.5D+16").
std::string numberText(double value);
// The value a number field with `decimals` places shows (rounded on its
// number text, halves away from zero), as the nearest double; a value that
// is not finite is returned as it is.
double maskRounded(double value, int decimals);
// A number with what a number field of `decimals` places shows of it,
// found once for an amount that is both laid out and added up: when `exact`,
// `units` of its last place (the value rounded on its number text, halves
// away from zero, as a whole number); otherwise the field rounds `value` itself.
struct RoundedNumber {
  double value = 0;
  std::uint64_t units = 0;
  int decimals = 0;
  bool exact = false;
};
// Rounds the value for a number field of `decimals` places (0 to 7) into
// `number` (filled in place: it is found for every amount of a report).
void roundForField(double value, int decimals, RoundedNumber& number);
// The same for a value read from a number text that wrote `written`: the
// decimal itself is rounded where it is known, with the same result.
void roundForField(double value,
                   const WrittenDecimal& written,
                   int decimals,
                   RoundedNumber& number);
// The value a rounded number stands for, as maskRounded gives it.
double maskRounded(const RoundedNumber& number);
// The plain digits of a 16-bit integer ("-32768", "1001").
std::string numberText(std::int16_t value);
// The plain form written by putText: blank or minus, number text, blank.
std::string plainForm(double value);
std::string plainForm(std::int16_t value);

// Lays the values out by the mask (text fields, number fields with point,
// commas, "$$", the "%" overflow, literals; the mask starts again while
// values remain). A text for a number field or a number for a text field
// stops the program with "Type mismatch".
std::string formatUsing(std::string_view mask, const std::vector<FormatValue>& values);

// Appends the number as a number field of `decimals` places ("###.##")
// wide enough for it lays it out, without the field's blanks: rounded on its
// number text, halves away from zero, a minus sign, a zero before the point.
// `decimals` from 0 to 8.
void appendPlainNumber(std::string& out, double value, int decimals);
// The same for a number already rounded for such a field.
void appendPlainNumber(std::string& out, const RoundedNumber& number);

// A value laid out by a parsed mask: a number, a number already rounded
// (laid out as the number, its rounding used where the field has its
// places), or a view of a text (which must stay valid during the call).
using MaskValue = std::variant<double, std::string_view, RoundedNumber>;

// One field of a mask, as found at some place in it.
struct MaskField {
  enum Kind { kNone, kText, kNumber } kind = kNone;
  std::size_t width = 0;
  bool dollar = false;
  bool commas = false;
  bool point = false;
  int decimals = 0;
};

// A mask read once into its literal runs and fields, for masks laid out
// line after line: the same output as formatUsing with the same mask,
// appended to a buffer the caller reuses.
class ParsedMask {
 public:
  explicit ParsedMask(std::string_view mask);
  // Appends the values laid out by the mask to `out`.
  void appendTo(std::string& out, std::initializer_list<MaskValue> values) const;
  void appendTo(std::string& out, const MaskValue* values, std::size_t count) const;

 private:
  friend std::string formatUsing(std::string_view, const std::vector<FormatValue>&);
  // A run of literal characters, then a field (kNone at the mask's end).
  struct Item {
    std::size_t literalStart;
    std::size_t literalLength;
    MaskField field;
  };
  template <class Value>
  void layOut(std::string& out, const Value* values, std::size_t count) const;
  // The common line, one value per field, every text a text and every
  // number rounded for its field, and every number fitting: appended as the
  // blank line with the values written into their cells. False, with `out`
  // as it was, for any other.
  bool layOutFitting(std::string& out, const MaskValue* values, std::size_t count) const;

  std::string text_;
  std::vector<Item> items_;
  std::string blankLine_;  // the mask with the cells of its fields blank
  std::size_t fieldCount_ = 0;
};

}  // namespace kv
