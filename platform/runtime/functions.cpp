/*
 * Formats and reads numbers, dates and UTF-8 texts for the rest of the system. Numbers go through
 * Decimal and come back as fixed-width strings, while text functions measure in characters and
 * turn those counts into byte offsets just before cutting. Dates pass through a DateFormat, which
 * splits its pattern once into three ordered slots with the text around them; writing, reading and
 * the typing hint all walk those same slots. DTOC and CTOD take theirs from a per-thread copy that
 * is rebuilt when the settings' change count moves. Bad input gives a blank, a zero, asterisks or
 * an empty optional rather than an error.
 */
#include "platform/runtime/functions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/runtime/codepage.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- numbers -------------------------------------------------------------

std::string STRZERO(Decimal n, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = n.usedDecimals();
    std::string full = n.toString(decimals);
    // The sign is split off so that the zeros go between it and the digits: -5 in width 3 needs 2
    // places, leaving one zero, "-05". In width 1 it does not fit and gives "*".
    bool negative = full.front() == '-';
    std::string digits = negative ? full.substr(1) : full;
    size_t needed = digits.size() + (negative ? 1 : 0);
    if (needed > static_cast<size_t>(width)) return std::string(width, '*');
    return (negative ? "-" : "") + std::string(width - needed, '0') + digits;
}

std::string STR(Decimal n, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = n.usedDecimals();
    std::string s = n.toString(decimals);
    // The sign is part of s here and takes up width like a digit; the blanks go before it.
    if (s.size() > static_cast<size_t>(width)) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

Decimal ROUND(Decimal n, int decimals) { return n.round(decimals); }

Decimal VAL(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    size_t wholeEnd = i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Decimals beyond the eighth cannot be held; the number keeps eight.
        size_t fracStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        // Steps back to just after the last decimal that fits, so the slice handed to parse is
        // cut, not rounded.
        if (i - fracStart > Decimal::kScale) i = fracStart + Decimal::kScale;
    }
    // wholeEnd is where the point stands when one was read, so i must lie beyond wholeEnd + 1 for
    // a decimal to exist. ".5" passes, while "-" and "." have no digit and give 0.
    bool anyDigit = wholeEnd > digitsStart || i > wholeEnd + 1;
    if (!anyDigit) return Decimal();
    auto d = Decimal::parse(text.substr(start, i - start));
    return d ? *d : Decimal();
}

// ---- dates ---------------------------------------------------------------

DateFormat::DateFormat(std::string_view format, bool century, int epoch) : epoch_(epoch) {
    // The lower-case copy serves to recognise the letters, so "DD-MM-YYYY" works too. Text between
    // the parts is taken from the original format at the same index and keeps its case.
    std::string f;
    for (char c : format)
        f.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Three runs of d, m and y in some order, with anything between them.
    int found = 0;
    std::string pending;
    bool seen[3] = {false, false, false};
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        if (c == 'd' || c == 'm' || c == 'y') {
            size_t j = i;
            while (j < f.size() && f[j] == c) ++j;
            Part part = c == 'd' ? Part::Day : c == 'm' ? Part::Month : Part::Year;
            int p = static_cast<int>(part);
            // A fourth part, or one that repeats as in "dd-mm-dd", rejects the whole format; -1
            // leads to the fallback below.
            if (found == 3 || seen[p]) {
                found = -1;
                break;
            }
            seen[p] = true;
            if (found == 0)
                prefix_ = pending;
            else
                separators_[found - 1] = pending;
            pending.clear();
            // The year's width comes from `century`, not from the letters: "yy" with century on
            // still shows four digits, and "yyyy" with it off shows two.
            slots_[found++] = Slot{part, part == Part::Year ? (century ? 4 : 2) : 2};
            i = j;
        } else {
            pending.push_back(format[i]);
            ++i;
        }
    }
    // The scan may have stored some parts before it failed, so every slot, both separators and the
    // prefix are set again, and pending is emptied to leave no suffix.
    if (found != 3) {  // not a date format: the system's own
        prefix_.clear();
        pending.clear();
        slots_[0] = {Part::Day, 2};
        slots_[1] = {Part::Month, 2};
        slots_[2] = {Part::Year, century ? 4 : 2};
        separators_[0] = separators_[1] = "-";
    }
    suffix_ = pending;
}

namespace {

// A report shows a date on every row: the settings are read again only once
// one of them has changed.
const DateFormat& currentDateFormat() {
    struct Read {
        uint64_t changes = 0;
        std::optional<DateFormat> format;
    };
    // One copy per thread. The returned reference points into it, and its contents are replaced by
    // a later call on the same thread once the settings have changed, so it is for immediate use;
    // current() hands out a copy.
    thread_local Read last;
    const Settings& s = Settings::instance();
    // Taken before the settings are read: if the count moves during the reading, the older number
    // is stored and the next call reads again.
    const uint64_t changes = s.changes();
    // The test for a missing format covers the first call, when the initial count of 0 could
    // happen to match.
    if (!last.format || last.changes != changes) {
        last.format = DateFormat(s.text(setting::kDateFormat, "dd-mm-yyyy"),
                                 s.flag(setting::kDateCentury, true),
                                 static_cast<int>(s.integer(setting::kDateEpoch, 1990)));
        last.changes = changes;
    }
    return *last.format;
}

}  // namespace

DateFormat DateFormat::current() { return currentDateFormat(); }

std::string DateFormat::format(const Date& d) const {
    // A report prints a date on every row: the text is laid out in a buffer,
    // on the stack unless the format is unusually long, and made at once.
    constexpr size_t kNumbers = 3 * 12;  // three numbers of at most 11 digits and a sign
    // An upper bound, since the writes below are not checked one by one. "dd-mm-yyyy" needs 2 + 36
    // = 38 and stays on the stack; more than 28 bytes of surrounding text moves to the heap.
    const size_t most =
        prefix_.size() + separators_[0].size() + separators_[1].size() + suffix_.size() + kNumbers;
    char small[64];
    std::string large;
    if (most > sizeof small) large.resize(most);
    char* const start = most > sizeof small ? large.data() : small;
    char* p = start;
    auto put = [&p](const std::string& s) {
        for (char c : s) *p++ = c;
    };
    put(prefix_);
    for (int k = 0; k < 3; ++k) {
        const Slot& s = slots_[k];
        if (d.empty()) {
            for (int i = 0; i < s.width; ++i) *p++ = ' ';
        } else {
            int v = s.part == Part::Day     ? static_cast<int>(d.day())
                    : s.part == Part::Month ? static_cast<int>(d.month())
                                            : d.year();
            if (s.part == Part::Year && s.width == 2) v %= 100;
            if (v >= 0 && v < 100 && s.width == 2) {  // a day, a month, a short year
                *p++ = static_cast<char>('0' + v / 10);
                *p++ = static_cast<char>('0' + v % 10);
            } else {
                char digits[12];
                int n = 0;
                // Digits come out lowest first and are copied in reverse afterwards; the n == 0
                // test makes a zero yield one digit. Year 800 in width 4 gives three digits, so
                // one zero goes in front: "0800".
                for (unsigned u = static_cast<unsigned>(v < 0 ? -v : v); n == 0 || u > 0; u /= 10)
                    digits[n++] = static_cast<char>('0' + u % 10);
                if (v < 0) digits[n++] = '-';
                for (int i = n; i < s.width; ++i) *p++ = '0';
                while (n > 0) *p++ = digits[--n];
            }
        }
        if (k < 2) put(separators_[k]);
    }
    put(suffix_);
    return std::string(start, static_cast<size_t>(p - start));
}

int DateFormat::fullYear(int shortYear) const {
    // Places the short year in the epoch's century, then moves it on if it falls before the epoch.
    // With epoch 1990, 95 stays 1995, while 26 gives 1926 and becomes 2026.
    int year = epoch_ / 100 * 100 + shortYear;
    if (year < epoch_) year += 100;
    return year;
}

std::optional<Date> DateFormat::parse(std::string_view text) const {
    std::string groups[3];
    int count = 0;
    bool inDigits = false;
    for (char c : text) {
        if (isDigit(c)) {
            if (!inDigits) {
                if (count == 3) return std::nullopt;
                ++count;
            }
            groups[count - 1].push_back(c);
            inDigits = true;
        } else {
            // Letters and non-ASCII bytes refuse the text outright; any other non-digit merely
            // closes the current group, so "17/12 2026" reads as three groups.
            if (std::isalpha(static_cast<unsigned char>(c)) ||
                static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
            inDigits = false;
        }
    }
    if (count == 0) return Date();
    if (count == 1) {  // digits typed without separators
        // Copied because the loop below overwrites groups[0] while still cutting from this text.
        std::string all = groups[0];
        // The year's width follows the number of digits typed, not the slot's own width, so six or
        // eight digits are accepted whatever the century setting. "171226" is cut into 17, 12 and
        // 26.
        int yearWidth = all.size() == 8 ? 4 : all.size() == 6 ? 2 : 0;
        if (yearWidth == 0) return std::nullopt;
        size_t pos = 0;
        for (int k = 0; k < 3; ++k) {
            size_t w = slots_[k].part == Part::Year ? yearWidth : 2;
            groups[k] = all.substr(pos, w);
            pos += w;
        }
    } else if (count != 3) {
        return std::nullopt;
    }
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string& g = groups[k];
        // Checked before std::stoi, which would throw on a number too large for int.
        if (g.size() > 4) return std::nullopt;
        int v = std::stoi(g);
        switch (slots_[k].part) {
            case Part::Day:
                if (g.size() > 2) return std::nullopt;
                day = v;
                break;
            case Part::Month:
                if (g.size() > 2) return std::nullopt;
                month = v;
                break;
            case Part::Year:
                // One or two digits are placed by the epoch and four are taken literally, so
                // "0026" is the year 26; three digits are refused.
                if (g.size() <= 2)
                    year = fullYear(v);
                else if (g.size() == 4)
                    year = v;
                else
                    return std::nullopt;
                break;
        }
    }
    std::chrono::year_month_day ymd{std::chrono::year{year},
                                    std::chrono::month{static_cast<unsigned>(month)},
                                    std::chrono::day{static_cast<unsigned>(day)}};
    // Catches what the group lengths cannot: month 0 or 13, or 31 February.
    if (!ymd.ok()) return std::nullopt;
    return Date(ymd);
}

std::string DateFormat::hint() const {
    std::string out;
    out.reserve(prefix_.size() + 12 + separators_[0].size() + separators_[1].size() +
                suffix_.size());
    out += prefix_;
    for (int k = 0; k < 3; ++k) {
        char c = slots_[k].part == Part::Day ? 'g' : slots_[k].part == Part::Month ? 'm' : 'a';
        out.append(slots_[k].width, c);
        if (k < 2) out += separators_[k];
    }
    out += suffix_;
    return out;
}

std::string DTOS(const Date& d) { return d.dtos(); }
std::string DTOC(const Date& d) { return currentDateFormat().format(d); }

Date CTOD(std::string_view text) {
    // A blank text and an invalid one both end as the empty date; a caller that must tell them
    // apart needs DateFormat::parse.
    auto d = currentDateFormat().parse(text);
    return d ? *d : Date();
}

Date DATE() { return Date::today(); }

// ---- text ----------------------------------------------------------------

size_t LEN(std::string_view text) { return utf8Length(text); }

std::string SUBSTR(std::string_view text, long start, long count) {
    long length = static_cast<long>(utf8Length(text));
    // -1 is the last character: in a text of 10, -3 becomes 10 - 3 + 1 = 8. A negative start
    // reaching before the text is then raised to 1.
    if (start < 0) start = length + start + 1;
    if (start < 1) start = 1;
    // Also catches the empty text, whose length 0 is below the smallest start.
    if (start > length) return {};
    size_t from = utf8Offset(text, static_cast<size_t>(start - 1));
    // A negative count, the default, means up to the end of the text.
    if (count < 0) return std::string(text.substr(from));
    std::string_view rest = text.substr(from);
    return std::string(rest.substr(0, utf8Offset(rest, static_cast<size_t>(count))));
}

std::string LEFT(std::string_view text, long count) {
    if (count <= 0) return {};
    return std::string(text.substr(0, utf8Offset(text, static_cast<size_t>(count))));
}

std::string RIGHT(std::string_view text, long count) {
    if (count <= 0) return {};
    long length = static_cast<long>(utf8Length(text));
    // Returning here keeps length - count from going negative and turning into a huge size_t.
    if (count >= length) return std::string(text);
    return std::string(text.substr(utf8Offset(text, static_cast<size_t>(length - count))));
}

std::string PADR(std::string_view text, long width, char fill) {
    if (width <= 0) return {};
    size_t length = utf8Length(text);
    if (length >= static_cast<size_t>(width)) return LEFT(text, width);
    // `fill` is a single byte, so it must be ASCII for the result to be valid UTF-8 of the right
    // width.
    return std::string(text) + std::string(width - length, fill);
}

std::string PADL(std::string_view text, long width, char fill) {
    if (width <= 0) return {};
    size_t length = utf8Length(text);
    // A text that is too long loses its end here as well, despite the left padding: "12345" in 3
    // gives "123".
    if (length >= static_cast<size_t>(width)) return LEFT(text, width);
    return std::string(width - length, fill) + std::string(text);
}

std::string RTRIM(std::string_view text) {
    // Blanks alone are removed; tabs and line ends stay.
    size_t e = text.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string TRIM(std::string_view text) { return RTRIM(text); }

std::string LTRIM(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string ALLTRIM(std::string_view text) { return LTRIM(RTRIM(text)); }
std::string UPPER(std::string_view text) { return utf8Upper(text); }
std::string LOWER(std::string_view text) { return utf8Lower(text); }
std::string SPACE(long count) { return count > 0 ? std::string(count, ' ') : std::string(); }

std::string REPLICATE(std::string_view text, long count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(text.size() * count);
    for (long i = 0; i < count; ++i) out += text;
    return out;
}

size_t AT(std::string_view needle, std::string_view text) {
    if (needle.empty()) return 0;
    size_t pos = text.find(needle);
    if (pos == std::string_view::npos) return 0;
    // find gives a byte position, so the characters before it are counted instead. In "città è"
    // the "è" follows 7 bytes but 6 characters, and the result is 7.
    return utf8Length(text.substr(0, pos)) + 1;
}

}  // namespace corvenzia
