// Exact decimal numbers: every amount, quota and total of the system.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvenzia {

// A fixed-point number with eight decimals held in a 128-bit integer.
// Sums of millions of amounts stay exact to the cent; no double is involved.
class Decimal {
  public:
    static constexpr int kScale = 8;
    static constexpr __int128 kOne = 100000000;  // 10^kScale

    constexpr Decimal() = default;
    constexpr Decimal(int v) : raw_(static_cast<__int128>(v) * kOne) {}        // NOLINT
    constexpr Decimal(long v) : raw_(static_cast<__int128>(v) * kOne) {}       // NOLINT
    constexpr Decimal(long long v) : raw_(static_cast<__int128>(v) * kOne) {}  // NOLINT

    static constexpr Decimal fromRaw(__int128 raw) {
        Decimal d;
        d.raw_ = raw;
        return d;
    }
    // units * 10^-decimals, e.g. fromScaled(1250, 2) == 12.50
    static Decimal fromScaled(long long units, int decimals);

    // Parses "-1234.50", " 12", "+3", ".5", "1e3" is refused. Leading and trailing
    // blanks are allowed; an all-blank text is 0. Returns nothing on a malformed text
    // or a value with more than eight decimals that are not zero.
    static std::optional<Decimal> parse(std::string_view text);

    constexpr __int128 raw() const { return raw_; }

    // Plain text with exactly `decimals` decimals, rounded half away from zero,
    // '.' as separator, '-' for negatives, no padding: "-1234.50".
    std::string toString(int decimals) const;
    // Shortest plain text that keeps every significant decimal: "12.5", "-3", "0".
    std::string toString() const;

    Decimal round(int decimals) const;  // half away from zero; decimals may be negative
    Decimal trunc(int decimals = 0) const;
    Decimal abs() const { return raw_ < 0 ? fromRaw(-raw_) : *this; }
    int sign() const { return raw_ < 0 ? -1 : (raw_ > 0 ? 1 : 0); }
    bool isZero() const { return raw_ == 0; }
    // Whole part; the value must fit in 64 bits.
    long long toInteger() const;
    // Only for display code that needs an approximation (never for money).
    double toDouble() const;

    // Number of decimals actually used (0..8).
    int usedDecimals() const;

    Decimal operator-() const { return fromRaw(-raw_); }
    Decimal& operator+=(Decimal o) {
        raw_ += o.raw_;
        return *this;
    }
    Decimal& operator-=(Decimal o) {
        raw_ -= o.raw_;
        return *this;
    }
    friend Decimal operator+(Decimal a, Decimal b) { return fromRaw(a.raw_ + b.raw_); }
    friend Decimal operator-(Decimal a, Decimal b) { return fromRaw(a.raw_ - b.raw_); }
    // Product rounded half away from zero at the eighth decimal.
    friend Decimal operator*(Decimal a, Decimal b);
    // Quotient rounded half away from zero at the eighth decimal; a division by
    // zero yields 0, as the runtime's error routine does for every division.
    friend Decimal operator/(Decimal a, Decimal b);
    // Quotient rounded half away from zero at `decimals`, computed exactly
    // (no double rounding through the eighth decimal).
    static Decimal divide(Decimal a, Decimal b, int decimals);

    friend constexpr bool operator==(Decimal a, Decimal b) = default;
    friend constexpr auto operator<=>(Decimal a, Decimal b) { return a.raw_ <=> b.raw_; }

  private:
    __int128 raw_ = 0;
};

}  // namespace corvenzia
