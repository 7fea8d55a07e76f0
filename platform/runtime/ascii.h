// Upper case for names the files and the dictionary spell in ASCII (table,
// field, order and alias names) and for plain texts: only a-z change, every
// other byte stays, so code page 858 and UTF-8 bytes pass through untouched.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvenzia {

constexpr char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// Upper-cases the ASCII letters of eight bytes at once (other bytes are kept).
constexpr uint64_t upperAsciiWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t low7 = w & ~kHigh;
    const uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');
    const uint64_t aboveZ = low7 + kOnes * (0x80 - 'z' - 1);
    const uint64_t letters = atLeastA & ~aboveZ & ~w & kHigh;
    return w ^ (letters >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// Short runs of bytes (a field, a cell of a printed line) copied and
// blank-filled a word at a time, the last word overlapping the one before,
// without a library call for a handful of bytes. `to` and `from` lie apart.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
        uint64_t word, last;
        std::memcpy(&last, from + n - 8, 8);
        for (std::size_t i = 0; n - i >= 8; i += 8) {
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
        }
        std::memcpy(to + n - 8, &last, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}
inline void fillBlanks(char* to, std::size_t n) {
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    if (n >= 8) {
        for (std::size_t i = 0; n - i >= 8; i += 8) std::memcpy(to + i, &kBlanks, 8);
        std::memcpy(to + n - 8, &kBlanks, 8);
    } else if (n >= 4) {
        std::memcpy(to, &kBlanks, 4);
        std::memcpy(to + n - 4, &kBlanks, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = ' ';
    }
}

// Fewer than eight bytes upper-cased from `from` to `to` (which may be the
// same place): from four on as two words of four, overlapping, both read
// before either is written.
inline void copyUpperAsciiShort(char* to, const char* from, std::size_t n) {
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        head = static_cast<uint32_t>(upperAsciiWord(head));
        tail = static_cast<uint32_t>(upperAsciiWord(tail));
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) to[i] = upperAscii(from[i]);
}

// The same in place, eight bytes at a time: the last word overlaps the one
// before it (a capital stays a capital), a short text is one word.
inline void upperAsciiInPlace(char* p, std::size_t n) {
    uint64_t word = 0;
    if (n < 8) {
        copyUpperAsciiShort(p, p, n);
        return;
    }
    uint64_t last;
    std::memcpy(&last, p + n - 8, 8);  // read before the words over it are written
    for (std::size_t i = 0; n - i >= 8; i += 8) {
        std::memcpy(&word, p + i, 8);
        word = upperAsciiWord(word);
        std::memcpy(p + i, &word, 8);
    }
    last = upperAsciiWord(last);
    std::memcpy(p + n - 8, &last, 8);
}
inline void upperAsciiInPlace(std::string& text) { upperAsciiInPlace(text.data(), text.size()); }

// `n` bytes from `from` to `to` (apart), their ASCII letters upper-cased on
// the way: each word is read from `from` only, never back from `to`.
inline void copyUpperAscii(char* to, const char* from, std::size_t n) {
    uint64_t word = 0;
    if (n < 8) {
        copyUpperAsciiShort(to, from, n);
        return;
    }
    for (std::size_t i = 0; n - i >= 8; i += 8) {
        std::memcpy(&word, from + i, 8);
        word = upperAsciiWord(word);
        std::memcpy(to + i, &word, 8);
    }
    std::memcpy(&word, from + n - 8, 8);
    word = upperAsciiWord(word);
    std::memcpy(to + n - 8, &word, 8);
}

// Where the run of plain ASCII bytes that begins at `from` ends, checked a
// word at a time: most texts are plain ASCII, one byte per character.
inline std::size_t asciiEnd(std::string_view text, std::size_t from = 0) {
    std::size_t i = from;
    for (uint64_t word; text.size() - i >= 8; i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

// Whether every byte is plain ASCII: a word at a time, stopping at the first
// word with a byte of several-byte text (a rule, an accented letter); the
// tail of a longer text, or a short one, read as a word of its own.
inline bool isAscii(std::string_view text) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
        uint64_t word;
        for (std::size_t i = 0; n - i >= 8; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (word & kHigh) return false;
        }
        std::memcpy(&word, p + n - 8, 8);  // the last eight, overlapping the words before
        return (word & kHigh) == 0;
    }
    uint64_t all = 0;
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        all = head | tail;
    } else {
        for (std::size_t i = 0; i < n; ++i) all |= static_cast<unsigned char>(p[i]);
    }
    return (all & kHigh) == 0;
}

// Equal once `a` is upper-cased; `upper` is already upper case.
inline bool equalsUpperAscii(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upper[i]) return false;
    return true;
}

}  // namespace corvenzia
