// Calendar dates as the system shows, stores and keys them.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvenzia {

// A calendar date or the empty date. Shown "dd-mm-yyyy", stored "yyyymmdd".
class Date {
  public:
    Date() = default;  // the empty date
    Date(int year, unsigned month, unsigned day);
    explicit Date(std::chrono::year_month_day ymd);

    static Date today();
    // Fixes the date `today` gives (a scripted run's date); none: the clock's.
    static void fixToday(std::optional<Date> date);
    // "yyyymmdd"; eight blanks or an empty text give the empty date; anything
    // else that is not a valid date gives nothing.
    static std::optional<Date> fromDtos(std::string_view text);
    // Julian day number (day 2440588 is 1970-01-01).
    static Date fromJulian(long julian);

    bool empty() const { return !ymd_.has_value(); }
    bool ok() const { return ymd_.has_value(); }
    int year() const;
    unsigned month() const;
    unsigned day() const;
    std::chrono::year_month_day ymd() const { return *ymd_; }

    // Eight-digit "yyyymmdd", eight blanks for the empty date.
    std::string dtos() const;
    long julian() const;  // 0 for the empty date

    Date addDays(long days) const;
    // The same day `months` months on, clamped to the month's last day.
    Date addMonths(int months) const;

    friend bool operator==(const Date& a, const Date& b) { return a.ymd_ == b.ymd_; }
    friend std::strong_ordering operator<=>(const Date& a, const Date& b);

  private:
    std::optional<std::chrono::year_month_day> ymd_;
};

}  // namespace corvenzia
