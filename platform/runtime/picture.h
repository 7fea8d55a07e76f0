// Pictures: how a value is displayed, edited and printed, and how what a user
// typed into a field with a picture is read back.
//
// A picture is an optional function part "@" + letters, then, after one blank,
// an optional template ("@ZE 99,999,999.99", "@!", "99/99/9999", "XXX!!!.!!!!").
//
// Function letters (case does not matter):
//   Z   a number that is zero (after rounding to the template) shows blank
//   E   European separators: "." between thousands, "," before the decimals
//   (   a negative number in parentheses, "(" at the left edge of the field
//   )   a negative number in parentheses, "(" right before its first digit
//   0   a number shows with leading zeros; so does a text of digits in a
//       template of digit positions ("15" in "@0 99999" shows "00015")
//   !   a text shows in capitals
//   X   a text shows as it is (also "@x")
//
// Number templates: '9' and '#' are digit positions, the first '.' the decimal
// point and ',' a thousands separator (shown only between digits); anything else
// is shown as it stands. The number is rounded half away from zero to the
// template's decimals; a minus sign takes the position left of the first digit.
// A number whose digits, sign or parenthesis find no position fills the whole
// template with '*': it never loses a digit silently. A negative number in
// parentheses is one character wider than the template, the ")" standing after
// the field, so its digits line up with those of the positive numbers above it.
//
// Text templates: '!' shows its character in capitals; '9', '#', 'X', 'A', 'N',
// 'L' and 'Y' show it as it is; any other character is shown itself in place of
// the text's character at that position. The result is exactly as many
// characters as the template: a longer text is cut, a shorter one padded.
//
// Dates show in the date format of the settings ("17-12-2026") whatever their
// template; logicals show "S" or "N".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace corvenzia {

// What a user typed, read back through a picture: the value, or the Italian
// message that says why it was refused.
struct PictureInput {
    std::optional<Value> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

class Picture {
  public:
    explicit Picture(std::string_view picture);

    std::string format(const Value& v) const;
    // The same put into `out`, which keeps its room: a text formatted into
    // one string row after row makes no new text.
    void format(const Value& v, std::string& out) const;
    // A text as format() shows it as a value.
    std::string formatText(std::string_view text) const;
    void formatText(std::string_view text, std::string& out) const;
    // Reads a typed text as a value of `kind` (number, date, text or logical).
    // Numbers accept the separators the picture shows (with E, "1.234,50");
    // with E a single "." that is not followed by three digits is read as the
    // decimal comma, as the numeric keypad types it ("12.5" is 12,50). Blank
    // is 0 for a number and the empty date for a date.
    PictureInput parse(std::string_view typed, Value::Kind kind) const;

    bool zeroBlank() const { return zeroBlank_; }
    bool european() const { return european_; }
    bool upper() const { return upper_; }
    bool zeroFill() const { return zeroFill_; }
    // A text as "@0" stores it: a code of digits zero-filled to the template;
    // any other text as it is.
    std::string zeroFilled(std::string_view text) const;
    const std::string& templ() const { return template_; }
    // Digit positions before and after the decimal point of a number template.
    int integerDigits() const { return intDigits_; }
    int decimals() const { return decimals_; }

  private:
    void formatNumber(Decimal n, std::string& out) const;
    // formatText() beyond its common case, kept apart so the common case stays small.
    [[gnu::noinline]] void formatAnyText(std::string_view text, std::string& out) const;
    std::string formatPlainNumber(Decimal n) const;
    PictureInput parseNumber(std::string_view typed) const;
    PictureInput parseText(std::string_view typed) const;

    std::string template_;
    bool zeroBlank_ = false, european_ = false, parenLeft_ = false, parenTight_ = false;
    bool zeroFill_ = false, upper_ = false;
    bool asciiTemplate_ = true;  // one byte per position
    // A text template whose positions all show the text's character as it is,
    // or all in capitals ("XXXX", "!!!!"), or anything else.
    enum class Slots { AllCopy, AllUpper, Mixed };
    Slots slots_ = Slots::Mixed;
    int intDigits_ = 0, decimals_ = 0;
    size_t point_ = std::string::npos;  // byte index of the decimal point in the template
    std::string zero_;                  // zero as a number shows
    bool zeroReady_ = false;
};

// The value formatted by the picture.
std::string TRANSFORM(const Value& v, std::string_view picture);
// The same put into `out`, which keeps its room (a printed text written over).
void TRANSFORM(const Value& v, std::string_view picture, std::string& out);
// A typed text read back through the picture as a value of `kind`.
PictureInput parsePictureInput(std::string_view typed, std::string_view picture, Value::Kind kind);

}  // namespace corvenzia
