/*
 * Converts text between the single-byte code page 858 and UTF-8. Both directions share one table,
 * which the first conversion that needs it fills through iconv and which is only read afterwards.
 * cp858ToUtf8 looks up each byte from 0x80 on by its value; utf8ToCp858 decodes one code point at
 * a time and searches the reverse map. fitsCp858 runs that same conversion just to see whether it
 * throws.
 */
#include "platform/runtime/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace corvenzia {
namespace {

// The upper half of the code page, read once from the system's converter.
struct Table {
    std::array<std::string, 256> toUtf8;
    std::unordered_map<char32_t, unsigned char> fromCode;
};

// Needs i < s.size(), and moves i past the character only on success. The lead byte gives the
// length: 0xE2 >> 4 is 14, so three bytes, and with 0x82 0xAC after it the payload bits join to
// 0x20AC.
char32_t decodeOne(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length check comes before the loop, so a sequence cut off by the end of the text is
    // never read past it.
    if (len == 0 || i + len > s.size()) throw CodePageError("testo UTF-8 non valido");
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) throw CodePageError("testo UTF-8 non valido");
        c = (c << 6) | (cb & 0x3F);
    }
    i += len;
    return c;
}

const Table& table() {
    static Table t;
    static std::once_flag once;
    // If the fill throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        iconv_t cd = iconv_open("UTF-8", "CP858");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw CodePageError("conversione della code page 858 non disponibile");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[8];
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            // Puts the converter back in its initial state, so each byte is converted on its own.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
                throw CodePageError("conversione della code page 858 non disponibile");
            t.toUtf8[b] = std::string(out, op);
            size_t i = 0;
            t.fromCode[decodeOne(t.toUtf8[b], i)] = static_cast<unsigned char>(b);
        }
        iconv_close(cd);
    });
    return t;
}

}  // namespace

std::string cp858ToUtf8(std::string_view bytes) {
    const Table& t = table();
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            out += t.toUtf8[b];
    }
    return out;
}

std::string utf8ToCp858(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Plain ASCII is the same in both encodings and returns before the table is needed.
    if (ascii) return std::string(text);
    const Table& t = table();
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = decodeOne(text, i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        auto it = t.fromCode.find(c);
        if (it == t.fromCode.end()) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            throw CodePageError("Il carattere \"" + std::string(text.substr(start, i - start)) +
                                "\" (" + code + ") non è ammesso nella code page 858");
        }
        out.push_back(static_cast<char>(it->second));
    }
    return out;
}

bool fitsCp858(std::string_view text) {
    try {
        utf8ToCp858(text);
        return true;
    } catch (const CodePageError&) {
        return false;
    }
}

size_t utf8Length(std::string_view text) {
    size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx): "è" is 0xC3 0xA8 and counts
    // once.
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace corvenzia
