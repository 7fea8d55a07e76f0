// The runtime's text, number and date functions, under the names the system's
// modules call them by. Texts are UTF-8; every width, position and length counts
// characters, so a field of 40 holds 40 characters whatever their bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/date.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

// ---- numbers -------------------------------------------------------------

// `n` with `decimals` decimals, right-aligned in `width` characters and padded
// with zeros ("-05" for -5 in 3); a number that does not fit fills the width
// with asterisks. Without `decimals` the number keeps the decimals it has.
std::string STRZERO(Decimal n, int width, int decimals = -1);
// `n` with `decimals` decimals, right-aligned in `width` characters with
// blanks; asterisks when it does not fit. Without `decimals` the number keeps
// the decimals it has (STR(1.5) is "       1.5").
std::string STR(Decimal n, int width = 10, int decimals = -1);
// Rounds halves away from zero: ROUND(2.345, 2) is 2.35, ROUND(-2.5, 0) is -3.
Decimal ROUND(Decimal n, int decimals);
// The leading number of a text: blanks skipped, an optional sign, digits and
// one '.'; reading stops at the first other character. A text without a
// leading number is 0 ("12abc" is 12, "  " and "abc" are 0).
Decimal VAL(std::string_view text);

// ---- dates ---------------------------------------------------------------

// A date format such as "dd-mm-yyyy" or "mm/dd/yy": two-letter day and month
// parts, a year part of two or four letters, any separators. The year shows
// with its century when `century` is on, in two digits otherwise; a two-digit
// year read back lies in the hundred years from `epoch`.
class DateFormat {
  public:
    DateFormat(std::string_view format, bool century, int epoch);
    // The format the runtime's settings name (SET 4, 40 and 5).
    static DateFormat current();

    // Blank digits for the empty date: "  -  -    ".
    std::string format(const Date& d) const;
    // Reads a date typed in this format; the separators may be any non-digits,
    // and the digits may come without separators ("17122026", "171226"). A text
    // of blanks and separators is the empty date. Nothing for an invalid date.
    std::optional<Date> parse(std::string_view text) const;
    // The year a one- or two-digit year stands for.
    int fullYear(int shortYear) const;

    // What a user is told to type, e.g. "gg-mm-aaaa".
    std::string hint() const;

  private:
    enum class Part { Day, Month, Year };
    struct Slot {
        Part part;
        int width;
    };
    Slot slots_[3];
    std::string separators_[2];  // between slot 0 and 1, 1 and 2
    std::string prefix_, suffix_;
    int epoch_;
};

// "yyyymmdd", eight blanks for the empty date.
std::string DTOS(const Date& d);
// The date in the format of the settings ("17-12-2026").
std::string DTOC(const Date& d);
// A date typed in the format of the settings; the empty date when the text is
// not a valid date.
Date CTOD(std::string_view text);
// Today's date.
Date DATE();

// ---- text ----------------------------------------------------------------

// Length in characters.
size_t LEN(std::string_view text);
// `count` characters from character `start` (1-based); a start past the end
// gives "", a start of 0 counts as 1, a negative start counts from the end.
std::string SUBSTR(std::string_view text, long start, long count = -1);
std::string LEFT(std::string_view text, long count);
std::string RIGHT(std::string_view text, long count);
// Padded with `fill` or cut to exactly `width` characters.
std::string PADR(std::string_view text, long width, char fill = ' ');
std::string PADL(std::string_view text, long width, char fill = ' ');
// Blanks removed: at the end (TRIM, RTRIM), at the start (LTRIM), both.
std::string TRIM(std::string_view text);
std::string RTRIM(std::string_view text);
std::string LTRIM(std::string_view text);
std::string ALLTRIM(std::string_view text);
std::string UPPER(std::string_view text);
std::string LOWER(std::string_view text);
std::string SPACE(long count);
std::string REPLICATE(std::string_view text, long count);
// Character position (1-based) of the first `needle` in `text`, 0 when absent
// or when `needle` is empty.
size_t AT(std::string_view needle, std::string_view text);

}  // namespace corvenzia
