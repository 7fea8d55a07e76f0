/*
 * Walks UTF-8 text by character without ever failing on malformed bytes. utf8Chars and utf8Offset
 * both step by charLength, so their character counts agree. escapedBytes has its own, stricter
 * decoder, since its output is shown to people: an overlong form can be one character to
 * charLength and still be escaped there.
 */
#include "platform/runtime/utf8.h"

namespace corvenzia {
namespace {

// The lead byte's top bits give the length: 110 is 2, 1110 is 3, 11110 is 4. A stray continuation
// byte, a sequence cut off by the end or a wrong following byte gives 1, so callers always move
// forward and stay inside the text. `i` must be below the size.
size_t charLength(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// Latin-1 letters live in two-byte sequences C3 80..C3 BF: the capitals
// U+00C0..U+00DE and the small letters U+00E0..U+00FE lie 0x20 apart, except the
// signs × (U+00D7) and ÷ (U+00F7) and the letters without a partner (ß, ÿ).
std::string mapCase(std::string_view text, bool upper) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < out.size()) {
            auto n = static_cast<unsigned char>(out[i + 1]);
            // "è" is C3 A8, and A8 - 20 = 88 gives "È". B7 is ÷; ß (9F) and ÿ (BF) fall just
            // outside the two ranges.
            if (upper && n >= 0xA0 && n <= 0xBE && n != 0xB7)
                out[i + 1] = static_cast<char>(n - 0x20);
            if (!upper && n >= 0x80 && n <= 0x9E && n != 0x97)
                out[i + 1] = static_cast<char>(n + 0x20);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string_view> utf8Chars(std::string_view text) {
    std::vector<std::string_view> chars;
    chars.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = charLength(text, i);
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}

size_t utf8Offset(std::string_view text, size_t index) {
    size_t i = 0;
    // In "Attività" index 7 gives byte 7, where "à" starts, and index 8 gives 9, the size.
    for (; i < text.size() && index > 0; --index) i += charLength(text, i);
    return i;
}

std::string utf8Upper(std::string_view text) { return mapCase(text, true); }
std::string utf8Lower(std::string_view text) { return mapCase(text, false); }

std::string escapedBytes(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length a lead byte announces, and the least code point it may
        // carry (no overlong forms, no surrogates, nothing past U+10FFFF).
        const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
        bool ok = n != 0 && i + n <= text.size();
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; ok && k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // U+0080 to U+009F are control characters too, so they are escaped though well formed. For
        // "è", C3 leaves 3 and A8 adds 28 hex, giving E8, which passes.
        ok = ok && !(n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
             !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) && !(cp >= 0x80 && cp <= 0x9F);
        if (!ok) {
            // Only the lead byte is escaped; the next one is judged afresh, so a letter after a
            // broken lead byte is kept.
            escape(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace corvenzia
