/*
 * Builds keys whose bytes, compared as unsigned values, sort as the data should, and compares
 * them. Text goes through charKeyPart, which brings each part to a fixed width so that joined
 * parts line up; decimals and dates become a double first and end in numberKey(double).
 * numberFromKey undoes that last step, and the keyform functions join text parts, the first
 * weighing most in the order.
 */
#include "platform/data/index_key.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/runtime/codepage.h"

namespace corvenzia {

std::string charKeyPartRaw(std::string_view cp858, std::size_t width) {
    std::string out(cp858.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// Converted before it is cut: an accented letter takes two bytes in UTF-8 but one in code page
// 858, and the width counts stored bytes.
std::string charKeyPart(std::string_view utf8, std::size_t width) {
    return charKeyPartRaw(utf8ToCp858(utf8), width);
}

std::string dtosKeyPart(const Date& date) { return date.dtos(); }

std::string numberKey(double value) {
    if (value == 0.0) value = 0.0;  // -0 keys as 0
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // 1.0 (3FF0...) becomes BFF0..., 0 becomes 8000... and -1.0 (BFF0...) becomes 400F..., so
    // negatives sort first. A -0 left as it was would key as 7FFF..., apart from 0.
    bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::string numberKey(const Decimal& value) {
    // from_chars, not strtod: the result must not depend on the locale's decimal mark.
    std::string text = value.toString();
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return numberKey(v);
}

std::string dateKey(const Date& date) { return numberKey(static_cast<double>(date.julian())); }

double numberFromKey(std::string_view key8) {
    if (key8.size() != 8) throw std::invalid_argument("chiave numerica di lunghezza errata");
    uint64_t bits = 0;
    // Without the cast a byte from 0x80 up could be sign-extended and overwrite the bytes already
    // shifted in.
    for (char c : key8) bits = (bits << 8) | static_cast<unsigned char>(c);
    bits = (bits & 0x8000000000000000ULL) ? (bits & ~0x8000000000000000ULL) : ~bits;
    return std::bit_cast<double>(bits);
}

namespace keyform {

std::string registrationKey(std::string_view regAnno, std::string_view regNumero,
                            std::string_view detRiga) {
    return charKeyPart(regAnno, 4) + charKeyPart(regNumero, 5) + charKeyPart(detRiga, 3);
}

std::string budgetLineKey(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                          std::string_view anno) {
    return charKeyPart(tipo, 1) + charKeyPart(gruppo, 5) + charKeyPart(cencos, 15) +
           charKeyPart(anno, 4);
}

std::string budgetPrimaryKey(std::string_view cencos, std::string_view tipo,
                             std::string_view gruppo) {
    return charKeyPart(cencos, 15) + charKeyPart(tipo, 1) + charKeyPart(gruppo, 5);
}

// The first 21 bytes of budgetLineKey for the same values, so it serves as a prefix of that key.
std::string budgetCascadeKey(std::string_view tipo, std::string_view gruppo,
                             std::string_view cencos) {
    return charKeyPart(tipo, 1) + charKeyPart(gruppo, 5) + charKeyPart(cencos, 15);
}

std::string accountKey(std::string_view conto) { return charKeyPart(conto, 10); }

}  // namespace keyform

int compareKeys(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool keyBeginsWith(std::string_view key, std::string_view prefix) {
    return key.size() >= prefix.size() &&
           (prefix.empty() || std::memcmp(key.data(), prefix.data(), prefix.size()) == 0);
}

}  // namespace corvenzia
