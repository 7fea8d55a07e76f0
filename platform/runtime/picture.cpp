#include "platform/runtime/picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {
namespace {

bool isDigitSlot(char t) { return t == '9' || t == '#'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A text template's positions that show the text's character as it is.
bool copiesCharacter(char t) {
    return t == '9' || t == '#' || t == 'X' || t == 'x' || t == 'A' || t == 'N' || t == 'L' ||
           t == 'Y';
}

std::string_view trimBlanks(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

constexpr __int128 kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

Picture::Picture(std::string_view picture) {
    std::string_view t = picture;
    if (!t.empty() && t.front() == '@') {
        size_t blank = t.find(' ');
        std::string_view letters =
            t.substr(1, blank == std::string_view::npos ? t.npos : blank - 1);
        for (char c : letters) {
            switch (std::toupper(static_cast<unsigned char>(c))) {
                case 'Z':
                    zeroBlank_ = true;
                    break;
                case 'E':
                    european_ = true;
                    break;
                case '(':
                    parenLeft_ = true;
                    break;
                case ')':
                    parenTight_ = true;
                    break;
                case '0':
                    zeroFill_ = true;
                    break;
                case '!':
                    upper_ = true;
                    break;
                default:
                    break;  // X and letters without meaning here show the value as it is
            }
        }
        t = blank == std::string_view::npos ? std::string_view() : t.substr(blank + 1);
    }
    template_ = std::string(t);
    asciiTemplate_ = isAscii(template_);
    const bool allUpper = template_.find_first_not_of('!') == std::string::npos;
    const bool allCopy = std::all_of(template_.begin(), template_.end(), copiesCharacter);
    slots_ = template_.empty() ? Slots::Mixed
             : allUpper        ? Slots::AllUpper
             : allCopy         ? Slots::AllCopy
                               : Slots::Mixed;
    for (size_t i = 0; i < template_.size(); ++i) {
        char c = template_[i];
        if (c == '.' && point_ == std::string::npos)
            point_ = i;
        else if (isDigitSlot(c))
            (point_ == std::string::npos ? intDigits_ : decimals_)++;
    }
    if (decimals_ > Decimal::kScale) decimals_ = Decimal::kScale;
    // Zero is shown on many a row (an amount in one of two columns): laid out once.
    formatNumber(Decimal(), zero_);
    zeroReady_ = true;
}

std::string Picture::format(const Value& v) const {
    std::string out;
    format(v, out);
    return out;
}

void Picture::format(const Value& v, std::string& out) const {
    switch (v.kind()) {
        case Value::Kind::Number:
            formatNumber(v.number(), out);
            return;
        case Value::Kind::Text:
            formatText(v.text(), out);
            return;
        case Value::Kind::Date:
            out = DTOC(v.date());
            return;
        case Value::Kind::Logical:
            formatText(v.logical() ? "S" : "N", out);
            return;
        default:
            out.clear();
            return;
    }
}

std::string Picture::formatPlainNumber(Decimal n) const {
    std::string s = n.toString();
    if (zeroBlank_ && n.isZero()) return std::string(s.size(), ' ');
    if (european_)
        for (char& c : s)
            if (c == '.') c = ',';
    if ((parenLeft_ || parenTight_) && s.front() == '-') s = "(" + s.substr(1) + ")";
    return s;
}

namespace {

// |n| in units of its last shown decimal, rounded half away from zero, and
// whether what is shown is below zero.
struct Scaled {
    unsigned __int128 units;
    bool negative;
};

Scaled scaled(Decimal n, int decimals) {
    __int128 raw = n.raw();
    bool below = raw < 0;
    const __int128 unit = kPow10[Decimal::kScale - decimals];
    unsigned __int128 units;
    if (raw > -static_cast<__int128>(INT64_MAX) && raw < INT64_MAX) {
        uint64_t u = static_cast<uint64_t>(below ? -raw : raw);
        uint64_t step = static_cast<uint64_t>(unit);
        uint64_t q = u / step, r = u % step;
        units = q + (r * 2 >= step ? 1 : 0);
    } else {
        unsigned __int128 u = static_cast<unsigned __int128>(below ? -raw : raw);
        unsigned __int128 step = static_cast<unsigned __int128>(unit);
        units = u / step + (u % step * 2 >= step ? 1 : 0);
    }
    return {units, below && units != 0};
}

// Lays a number into a number template, into `result`; false when it does not fit.
struct NumberLayout {
    const std::string& templ;
    size_t point;
    int intDigits, decimals;
    bool european, parenLeft, parenTight, zeroFill;

    bool operator()(Decimal n, std::string& result) const {
        const char decimalChar = european ? ',' : '.';
        const char groupChar = european ? '.' : ',';
        Scaled v = scaled(n, decimals);
        bool negative = v.negative;

        char buf[48];
        int len = 0;
        if (v.units <= UINT64_MAX) {  // nearly every amount: 64-bit digits are much cheaper
            uint64_t u = static_cast<uint64_t>(v.units);
            do {
                buf[len++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u > 0);
        } else {
            unsigned __int128 u = v.units;
            do {
                buf[len++] = static_cast<char>('0' + static_cast<int>(u % 10));
                u /= 10;
            } while (u > 0);
        }
        while (len < decimals + 1) buf[len++] = '0';
        // buf holds the digits from the least significant: the decimals first.

        // Laid out on the stack (one more place for a closing parenthesis),
        // the text made once at the end.
        char small[64];
        std::string large;
        char* out = small;
        if (templ.size() + 1 > sizeof small) {
            large.resize(templ.size() + 1);
            out = large.data();
        }
        std::memcpy(out, templ.data(), templ.size());
        size_t size = templ.size();
        const size_t end = point == std::string::npos ? size : point;
        int next = decimals - 1;  // buf index of the first decimal
        if (point != std::string::npos) {
            out[point] = decimalChar;
            for (size_t i = point + 1; i < size; ++i) {
                if (isDigitSlot(templ[i]))
                    out[i] = next >= 0 ? buf[next--] : '0';
                else if (templ[i] == ',')
                    out[i] = groupChar;
            }
        }
        int k = decimals;  // buf index of the units digit
        int lastDigit = len - 1;
        // A value below one shows "0" only where the template has a units position.
        if (intDigits == 0 && lastDigit == k && buf[k] == '0') lastDigit = k - 1;

        long leftmost = -1;
        const char blank = zeroFill ? '0' : ' ';
        for (long i = static_cast<long>(end) - 1; i >= 0; --i) {
            char t = templ[i];
            if (isDigitSlot(t)) {
                if (k <= lastDigit) {
                    out[i] = buf[k++];
                    leftmost = i;
                } else {
                    out[i] = blank;
                }
            } else if (t == ',') {
                out[i] = (k <= lastDigit || zeroFill) ? groupChar : ' ';
            }
        }
        if (k <= lastDigit) return false;  // digits left over
        if (negative) {
            // The sign needs a position of the number that holds no digit: the
            // left edge with "(" or zero fill, else the one left of the digits.
            long at = (parenLeft || zeroFill)
                          ? 0
                          : (leftmost >= 0 ? leftmost : static_cast<long>(end)) - 1;
            if (at < 0 || (leftmost >= 0 && at >= leftmost)) return false;
            if (!isDigitSlot(templ[at]) && templ[at] != ',') return false;
            bool parens = parenLeft || parenTight;
            out[at] = parens ? '(' : '-';
            if (parens) out[size++] = ')';
        }
        result.clear();
        result.append(out, size);
        return true;
    }
};

}  // namespace

void Picture::formatNumber(Decimal n, std::string& out) const {
    if (zeroReady_ && n.isZero()) {
        out = zero_;
        return;
    }
    if (intDigits_ == 0 && decimals_ == 0 && point_ == std::string::npos) {
        std::string plain = formatPlainNumber(n);
        if (template_.empty())
            out = std::move(plain);
        else
            formatText(plain, out);
        return;
    }
    if (zeroBlank_ && scaled(n, decimals_).units == 0) {
        out.assign(utf8Length(template_), ' ');
        return;
    }
    NumberLayout layout{template_, point_,     intDigits_,  decimals_,
                        european_, parenLeft_, parenTight_, zeroFill_};
    if (!layout(n, out)) out.assign(utf8Length(template_), '*');
}

// With "@0" a code of digits fills a template of digit positions from the
// right, zeros before it ("15" in "99999" is "00015"), as its number would.
std::string Picture::zeroFilled(std::string_view text) const {
    std::string_view digits = trimBlanks(text);
    const bool allSlots =
        !template_.empty() && template_.find_first_not_of("9#") == std::string::npos;
    if (!zeroFill_ || !allSlots || digits.empty() || digits.size() > template_.size() ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string(text);
    return std::string(template_.size() - digits.size(), '0') + std::string(digits);
}

std::string Picture::formatText(std::string_view text) const {
    std::string out;
    formatText(text, out);
    return out;
}

void Picture::formatText(std::string_view raw, std::string& out) const {
    // Nearly every printed text: plain ASCII, not in `out`, into a template
    // whose every position shows the text's character, or its capital ("XXXX",
    // "!!!!"): the text cut or blank-padded to the template, laid in at once.
    if (slots_ != Slots::Mixed && asciiTemplate_ && !zeroFill_ &&
        (raw.empty() || raw.data() < out.data() || raw.data() >= out.data() + out.capacity())) {
        const size_t n = template_.size();
        const size_t used = std::min(n, raw.size());
        if (isAscii(raw.substr(0, used))) {
            out.resize(n);
            char* p = out.data();
            if (upper_ || slots_ == Slots::AllUpper)
                copyUpperAscii(p, raw.data(), used);
            else
                copyShort(p, raw.data(), used);
            fillBlanks(p + used, n - used);
            return;
        }
    }
    formatAnyText(raw, out);
}

void Picture::formatAnyText(std::string_view raw, std::string& out) const {
    std::string own;
    std::string_view text = raw;
    if (zeroFill_) {
        own = zeroFilled(raw);
        text = own;
    } else if (!raw.empty() && raw.data() >= out.data() &&
               raw.data() < out.data() + out.capacity()) {
        own = std::string(raw);  // the text lies in `out`, which is about to be written
        text = own;
    }
    // Nearly every text and template is plain ASCII: one byte per character,
    // laid out slot by slot without splitting either into characters.
    if (asciiTemplate_) {
        const size_t n = template_.empty() ? text.size() : template_.size();
        const size_t used = std::min(n, text.size());
        if (isAscii(text.substr(0, used))) {
            if (template_.empty() || slots_ != Slots::Mixed) {
                // Every position shows the text's character: the text cut or padded.
                out.clear();
                out.append(text.data(), used);
                if (n > used) out.append(n - used, ' ');
            } else {
                out.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    const char c = i < used ? text[i] : ' ';
                    const char t = template_[i];
                    out[i] = t == '!' ? upperAscii(c) : copiesCharacter(t) ? c : t;
                }
            }
            if (upper_ || slots_ == Slots::AllUpper) upperAsciiInPlace(out);
            return;
        }
    }
    std::string result;
    if (template_.empty()) {
        result = std::string(text);
    } else {
        std::vector<std::string_view> chars = utf8Chars(text);
        std::vector<std::string_view> slots = utf8Chars(template_);
        result.reserve(template_.size() + text.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            std::string_view c = i < chars.size() ? chars[i] : std::string_view(" ");
            std::string_view t = slots[i];
            if (t == "!")
                result += utf8Upper(c);
            else if (t.size() == 1 && copiesCharacter(t[0]))
                result += c;
            else
                result += t;
        }
    }
    out = upper_ ? utf8Upper(result) : std::move(result);
}

// ---- reading what was typed ----------------------------------------------

PictureInput Picture::parse(std::string_view typed, Value::Kind kind) const {
    switch (kind) {
        case Value::Kind::Number:
            return parseNumber(typed);
        case Value::Kind::Text:
            return parseText(typed);
        case Value::Kind::Date: {
            DateFormat f = DateFormat::current();
            if (auto d = f.parse(typed)) return {Value(*d), {}};
            return {std::nullopt, "Data non valida: " + inQuotes(trimBlanks(typed)) +
                                      " (scrivere la data come " + f.hint() + ")"};
        }
        case Value::Kind::Logical: {
            std::string t = utf8Upper(trimBlanks(typed));
            if (t == "S" || t == "T" || t == "Y" || t == "SI" || t == "SÌ")
                return {Value(true), {}};
            if (t.empty() || t == "N" || t == "F" || t == "NO") return {Value(false), {}};
            return {std::nullopt, "Valore non ammesso: " + inQuotes(t) + " (rispondere S o N)"};
        }
        default:
            return {std::nullopt, "Tipo di campo non gestito dal formato"};
    }
}

PictureInput Picture::parseNumber(std::string_view typed) const {
    const char decimalChar = european_ ? ',' : '.';
    const char groupChar = european_ ? '.' : ',';
    std::string_view t = trimBlanks(typed);
    auto refuse = [&](std::string why) { return PictureInput{std::nullopt, std::move(why)}; };
    auto notNumber = [&] { return refuse("Valore non numerico: " + inQuotes(t)); };
    if (t.empty()) return {Value(Decimal()), {}};

    bool negative = false;
    std::string_view body = t;
    if (body.size() >= 2 && body.front() == '(' && body.back() == ')') {
        negative = true;
        body = trimBlanks(body.substr(1, body.size() - 2));
    } else if (body.front() == '-' || body.front() == '+') {
        negative = body.front() == '-';
        body = trimBlanks(body.substr(1));
    } else if (body.back() == '-') {
        negative = true;
        body = trimBlanks(body.substr(0, body.size() - 1));
    }
    if (body.empty()) return notNumber();
    for (char c : body)
        if (!isDigit(c) && c != decimalChar && c != groupChar) return notNumber();

    std::string whole, fraction;
    size_t dec = body.find(decimalChar);
    auto stripGroups = [&](std::string_view s, std::string& into) {
        for (char c : s)
            if (c != groupChar) into.push_back(c);
    };
    if (dec != std::string_view::npos) {
        std::string_view after = body.substr(dec + 1);
        if (after.find(decimalChar) != after.npos || after.find(groupChar) != after.npos)
            return refuse("Separatori non validi in " + inQuotes(t) + ": i decimali vanno dopo \"" +
                          std::string(1, decimalChar) + "\"");
        stripGroups(body.substr(0, dec), whole);
        fraction = std::string(after);
    } else if (body.find(groupChar) != std::string_view::npos) {
        // Thousands groups of three digits, or a single separator typed for the
        // decimal point (the numeric keypad's key).
        bool groups = true;
        size_t count = 0, start = 0;
        for (size_t i = 0; i <= body.size(); ++i) {
            if (i == body.size() || body[i] == groupChar) {
                size_t n = i - start;
                // A first group with a leading zero ("0.500") is no thousands group.
                if (count == 0 ? (n == 0 || n > 3 || body[start] == '0') : n != 3) groups = false;
                ++count;
                start = i + 1;
            }
        }
        if (groups) {
            stripGroups(body, whole);
        } else if (count == 2) {
            size_t g = body.find(groupChar);
            whole = std::string(body.substr(0, g));
            fraction = std::string(body.substr(g + 1));
        } else {
            return refuse("Separatori non validi in " + inQuotes(t));
        }
    } else {
        whole = std::string(body);
    }
    if (whole.empty() && fraction.empty()) return notNumber();

    bool hasTemplate = intDigits_ > 0 || decimals_ > 0 || point_ != std::string::npos;
    int allowed = hasTemplate ? decimals_ : Decimal::kScale;
    size_t significant = fraction.find_last_not_of('0');
    size_t used = significant == std::string::npos ? 0 : significant + 1;
    if (used > static_cast<size_t>(allowed))
        return refuse(allowed == 0 ? "Il campo non ammette decimali: " + inQuotes(t)
                                   : "Troppi decimali in " + inQuotes(t) + ": al massimo " +
                                         std::to_string(allowed));
    auto number = Decimal::parse((whole.empty() ? "0" : whole) + "." + fraction.substr(0, used));
    if (!number) return refuse("Numero troppo grande: " + inQuotes(t));
    Decimal value = negative ? -*number : *number;

    if (hasTemplate) {
        NumberLayout layout{template_, point_,     intDigits_,  decimals_,
                            european_, parenLeft_, parenTight_, zeroFill_};
        std::string shown;
        if (!layout(value, shown)) {
            std::string why = "Numero troppo grande per il campo: al massimo " +
                              std::to_string(intDigits_) + (intDigits_ == 1 ? " cifra" : " cifre") +
                              " prima dei decimali";
            if (negative && layout(-value, shown)) why += ", compreso il segno meno";
            return refuse(why);
        }
    }
    return {Value(value), {}};
}

PictureInput Picture::parseText(std::string_view typed) const {
    std::vector<std::string_view> chars = utf8Chars(typed);
    std::string out;
    if (!template_.empty()) {
        std::vector<std::string_view> slots = utf8Chars(template_);
        if (chars.size() > slots.size()) {
            for (size_t i = slots.size(); i < chars.size(); ++i)
                if (chars[i] != " ")
                    return {std::nullopt, "Testo troppo lungo: al massimo " +
                                              std::to_string(slots.size()) + " caratteri"};
            chars.resize(slots.size());
        }
        for (size_t i = 0; i < chars.size(); ++i) {
            std::string_view c = chars[i];
            std::string_view t = slots[i];
            bool digitOrBlank = c == " " || (c.size() == 1 && isDigit(c[0]));
            if (t == "9" && !digitOrBlank)
                return {std::nullopt, "Carattere " + inQuotes(c) + " non ammesso in posizione " +
                                          std::to_string(i + 1) + ": sono ammesse solo cifre"};
            if (t == "#" && !digitOrBlank && c != "+" && c != "-")
                return {std::nullopt, "Carattere " + inQuotes(c) + " non ammesso in posizione " +
                                          std::to_string(i + 1) + ": sono ammessi cifre e segni"};
            out += t == "!" ? utf8Upper(c) : std::string(c);
        }
    } else {
        out = std::string(typed);
    }
    if (upper_) out = utf8Upper(out);
    try {
        utf8ToCp858(out);
    } catch (const CodePageError& e) {
        return {std::nullopt, e.what()};
    }
    return {Value(std::move(out)), {}};
}

// ---- the thin public names -------------------------------------------------

namespace {

// Pictures come from a few dozen constants; reading each once keeps a report
// of many thousand cells from parsing the same text again and again.
struct PictureHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Two short texts compared a word at a time, without a library call.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (uint64_t x, y; a.size() - i >= 8; i += 8) {
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

using PictureMap = std::unordered_map<std::string, Picture, PictureHash, std::equal_to<>>;
using PictureEntry = PictureMap::value_type;

// A picture's slot among the recent ones: a quick hash of its length and its
// first and last eight bytes, without hashing it whole.
size_t recentSlot(std::string_view text) {
    uint64_t head = 0, tail = 0;
    const size_t n = text.size();
    if (n >= 8) {
        std::memcpy(&head, text.data(), 8);
        std::memcpy(&tail, text.data() + n - 8, 8);
    } else {
        for (size_t i = 0; i < n; ++i)
            head |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    const uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
    return static_cast<size_t>((h * 0xFF51AFD7ED558CCDULL) >> 58);  // 64 slots
}

const Picture& cachedPicture(std::string_view text) {
    // A report prints its row's columns, each with its picture, row after row:
    // a picture seen lately is found again in a small table of its own, which
    // needs no setting up, before the map of every picture read so far.
    thread_local std::array<const PictureEntry*, 64> recent{};
    const PictureEntry*& slot = recent[recentSlot(text)];
    if (slot != nullptr && sameText(slot->first, text)) return slot->second;
    thread_local PictureMap pictures;
    auto it = pictures.find(text);
    if (it == pictures.end()) {
        if (pictures.size() >= 512) {
            pictures.clear();
            recent.fill(nullptr);
        }
        it = pictures.emplace(std::string(text), Picture(text)).first;
    }
    slot = &*it;
    return it->second;
}

}  // namespace

std::string TRANSFORM(const Value& v, std::string_view picture) {
    return cachedPicture(picture).format(v);
}

void TRANSFORM(const Value& v, std::string_view picture, std::string& out) {
    cachedPicture(picture).format(v, out);
}

PictureInput parsePictureInput(std::string_view typed, std::string_view picture, Value::Kind kind) {
    return cachedPicture(picture).parse(typed, kind);
}

}  // namespace corvenzia
