/*
 * Does exact decimal arithmetic on 128-bit integers that count units of 10^-8. Text is parsed into
 * such a raw count, and the operations rescale it by powers of ten. Wherever digits must be
 * dropped with rounding, the work goes through divRound, so one rule holds for printing, rounding,
 * products and quotients. Division by zero gives 0 instead of an error.
 */
#include "platform/runtime/decimal.h"

#include <cctype>
#include <iterator>
#include <stdexcept>

namespace corvenzia {
namespace {

__int128 pow10(int n) {
    __int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// a / b rounded half away from zero, b != 0.
__int128 divRound(__int128 a, __int128 b) {
    // The sign is set aside so that halves move away from zero on both sides: -5 / 2 has quotient
    // 2 and remainder 1, 1 * 2 >= 2 raises it to 3, and the result is -3.
    bool neg = (a < 0) != (b < 0);
    __int128 ua = a < 0 ? -a : a;
    __int128 ub = b < 0 ? -b : b;
    __int128 q = ua / ub;
    __int128 r = ua % ub;
    if (r * 2 >= ub) ++q;
    return neg ? -q : q;
}

std::string digits(__int128 v) {  // v >= 0
    char buf[48];
    int n = 0;
    // Runs at least once, so 0 gives "0". The digits come out last first and are read back in
    // reverse.
    do {
        buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v > 0);
    return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

}  // namespace

Decimal Decimal::fromScaled(long long units, int decimals) {
    if (decimals < 0 || decimals > kScale) throw std::invalid_argument("Decimal::fromScaled");
    return fromRaw(static_cast<__int128>(units) * pow10(kScale - decimals));
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i == n) return Decimal();
    bool neg = false;
    if (text[i] == '-' || text[i] == '+') {
        neg = text[i] == '-';
        ++i;
    }
    __int128 whole = 0, frac = 0;
    int fracDigits = 0, count = 0;
    bool point = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        ++count;
        if (!point) {
            whole = whole * 10 + (c - '0');
            // Checked at each digit, so whole stays at or below 10^29 and whole * kOne at or below
            // 10^37, well inside 128 bits.
            if (whole > pow10(29)) return std::nullopt;
        } else if (fracDigits < kScale) {
            frac = frac * 10 + (c - '0');
            ++fracDigits;
        } else if (c != '0') {
            // From the ninth decimal on only zeros pass: "1.500000000" is accepted, "1.000000001"
            // is not.
            return std::nullopt;
        }
    }
    // Refuses a text without digits, such as "-" or ".".
    if (count == 0) return std::nullopt;
    // frac is padded to eight places: ".5" has frac 5 and one digit, so 5 * 10^7 = 50000000.
    __int128 raw = whole * kOne + frac * pow10(kScale - fracDigits);
    return fromRaw(neg ? -raw : raw);
}

std::string Decimal::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > kScale) decimals = kScale;
    __int128 scaled = divRound(raw_, pow10(kScale - decimals));
    // The sign is read after rounding, so -0.001 at two decimals prints "0.00" without a minus.
    bool neg = scaled < 0;
    __int128 u = neg ? -scaled : scaled;
    std::string s = digits(u);
    if (decimals > 0) {
        // Pads so that a digit stands before the point: 5 at two decimals becomes "005", then
        // "0.05".
        if (static_cast<int>(s.size()) <= decimals)
            s = std::string(decimals + 1 - s.size(), '0') + s;
        size_t whole = s.size() - static_cast<size_t>(decimals);
        s = s.substr(0, whole) + "." + s.substr(whole);
    }
    return neg ? "-" + s : s;
}

std::string Decimal::toString() const { return toString(usedDecimals()); }

int Decimal::usedDecimals() const {
    __int128 v = raw_ < 0 ? -raw_ : raw_;
    int d = kScale;
    while (d > 0 && v % 10 == 0) {
        v /= 10;
        --d;
    }
    return d;
}

Decimal Decimal::round(int decimals) const {
    if (decimals >= kScale) return *this;
    // Negative decimals make the unit larger than one: at -2 it is 100, and 1250 rounds to 1300.
    __int128 unit = pow10(kScale - decimals);
    return fromRaw(divRound(raw_, unit) * unit);
}

Decimal Decimal::trunc(int decimals) const {
    if (decimals >= kScale) return *this;
    __int128 unit = pow10(kScale - decimals);
    // Integer division drops the rest towards zero, so -1.29 at one decimal gives -1.2.
    return fromRaw(raw_ / unit * unit);
}

long long Decimal::toInteger() const { return static_cast<long long>(raw_ / kOne); }

double Decimal::toDouble() const {
    return static_cast<double>(raw_ / kOne) + static_cast<double>(raw_ % kOne) / 1e8;
}

Decimal operator*(Decimal a, Decimal b) {
    // The raw product carries the scale twice, and dividing by kOne takes one away. The product
    // must fit in 128 bits before that division.
    return Decimal::fromRaw(divRound(a.raw_ * b.raw_, Decimal::kOne));
}

Decimal operator/(Decimal a, Decimal b) {
    if (b.raw_ == 0) return Decimal();
    // Scaling the dividend first keeps eight decimals: 1 / 3 is 10^16 / (3 * 10^8), raw 33333333.
    return Decimal::fromRaw(divRound(a.raw_ * Decimal::kOne, b.raw_));
}

Decimal Decimal::divide(Decimal a, Decimal b, int decimals) {
    if (b.raw_ == 0) return Decimal();
    if (decimals > kScale) decimals = kScale;
    // a/b at `decimals`: (a * 10^decimals) / b, both raw at the same scale.
    __int128 q = divRound(a.raw_ * pow10(decimals), b.raw_);
    // q counts units of 10^-decimals: 2 / 3 at two decimals gives 67, scaled back up to the raw
    // value of 0.67.
    return fromRaw(q * pow10(kScale - decimals));
}

}  // namespace corvenzia
