// Character-wise work on UTF-8 texts: field widths, pictures and the text
// functions count characters, never bytes ("Attività" is 8 characters wide).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvenzia {

// The characters of a text, each as its UTF-8 bytes. A malformed byte counts as
// one character of its own, so nothing is lost.
std::vector<std::string_view> utf8Chars(std::string_view text);
// Byte offset of character `index` (0-based); the text's size when past its end.
size_t utf8Offset(std::string_view text, size_t index);
// Upper and lower case of the letters code page 858 holds (ASCII and the
// accented Latin letters such as "à" and "È"); other characters unchanged.
std::string utf8Upper(std::string_view text);
std::string utf8Lower(std::string_view text);
// Outside input (a line of a settings file, a name read from an archive) as it
// may be shown in a message: every control character and every byte that is
// not part of a well-formed UTF-8 character written as \xNN, the rest as it is.
std::string escapedBytes(std::string_view text);

}  // namespace corvenzia
