/*
 * Implements a calendar date that may also be empty, on top of std::chrono. The constructors that
 * take a value refuse an invalid one, so a date that is not empty is always a real day. Day
 * arithmetic, day numbers and ordering go through sys_days, a plain count of days. The empty date
 * passes through the operations without an error: it gives blanks, 0 or itself.
 */
#include "platform/runtime/date.h"

#include <cctype>
#include <ctime>
#include <stdexcept>

namespace corvenzia {

namespace ch = std::chrono;

namespace {
constexpr long kUnixEpochJulian = 2440588;
}

Date::Date(int y, unsigned m, unsigned d) {
    ch::year_month_day v{ch::year{y}, ch::month{m}, ch::day{d}};
    if (!v.ok()) throw std::invalid_argument("data non valida");
    ymd_ = v;
}

Date::Date(ch::year_month_day ymd) {
    if (!ymd.ok()) throw std::invalid_argument("data non valida");
    ymd_ = ymd;
}

namespace {
std::optional<Date>& fixedToday() {
    static std::optional<Date> d;
    return d;
}
}  // namespace

void Date::fixToday(std::optional<Date> date) { fixedToday() = date; }

Date Date::today() {
    if (fixedToday()) return *fixedToday();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Date(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                static_cast<unsigned>(tm.tm_mday));
}

// The blank test comes before the length test, so blanks of any number, even none, give the empty
// date. The digit test must precede the sums below, which subtract '0' unchecked.
std::optional<Date> Date::fromDtos(std::string_view text) {
    bool blank = true;
    for (char c : text) blank = blank && c == ' ';
    if (blank) return Date();
    if (text.size() != 8) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    auto digits = [&](size_t from, size_t count) {
        unsigned v = 0;
        for (size_t i = from; i < from + count; ++i)
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
        return v;
    };
    int y = static_cast<int>(digits(0, 4));
    unsigned m = digits(4, 2);
    unsigned d = digits(6, 2);
    ch::year_month_day v{ch::year{y}, ch::month{m}, ch::day{d}};
    // Tested here because the constructor would throw: "20230229" has eight digits but gives
    // nothing.
    if (!v.ok()) return std::nullopt;
    return Date(v);
}

Date Date::fromJulian(long julian) {
    if (julian == 0) return Date();
    // Day 2440589 is one day after the epoch, 1970-01-02. Zero is kept for the empty date,
    // matching what julian() returns for it.
    return Date(ch::year_month_day{ch::sys_days{ch::days{julian - kUnixEpochJulian}}});
}

int Date::year() const { return ymd_ ? int(ymd_->year()) : 0; }
unsigned Date::month() const { return ymd_ ? unsigned(ymd_->month()) : 0; }
unsigned Date::day() const { return ymd_ ? unsigned(ymd_->day()) : 0; }

std::string Date::dtos() const {
    if (!ymd_) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", year(), month(), day());
    return buf;
}

long Date::julian() const {
    if (!ymd_) return 0;
    return ch::sys_days{*ymd_}.time_since_epoch().count() + kUnixEpochJulian;
}

Date Date::addDays(long n) const {
    if (!ymd_) return *this;
    return Date(ch::year_month_day{ch::sys_days{*ymd_} + ch::days{n}});
}

Date Date::addMonths(int n) const {
    if (!ymd_) return *this;
    // Adding months keeps the day number even where the month is too short: 31-01-2023 plus 1
    // gives 31-02-2023, which is not ok and becomes 28-02-2023.
    ch::year_month_day v = *ymd_ + ch::months{n};
    if (!v.ok())
        v = ch::year_month_day{ch::year_month_day_last{v.year(), ch::month_day_last{v.month()}}};
    return Date(v);
}

std::strong_ordering operator<=>(const Date& a, const Date& b) {
    // With at least one side empty, false sorts before true, and two empty dates are equal.
    if (!a.ymd_ || !b.ymd_) return a.ok() <=> b.ok();  // the empty date sorts first
    return ch::sys_days{*a.ymd_} <=> ch::sys_days{*b.ymd_};
}

}  // namespace corvenzia
