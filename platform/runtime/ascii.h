// Upper case for names the files and the dictionary spell in ASCII (table,
// field, order and alias names): only a-z change, every other byte stays, so
// code page 858 and UTF-8 bytes pass through untouched.
#pragma once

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

// Equal once `a` is upper-cased; `upper` is already upper case.
inline bool equalsUpperAscii(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upper[i]) return false;
    return true;
}

}  // namespace corvenzia
