// Code page 858 on disk, UTF-8 in memory.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvenzia {

// A text holds a character that code page 858 cannot store.
class CodePageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bytes of code page 858 to UTF-8. Every byte has a character, so this never fails.
std::string cp858ToUtf8(std::string_view bytes);
// UTF-8 to code page 858; throws CodePageError naming the character that has no
// place in the code page (or on malformed UTF-8), never a silent '?'.
std::string utf8ToCp858(std::string_view text);
// True when every character of the UTF-8 text has a place in code page 858.
bool fitsCp858(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
size_t utf8Length(std::string_view text);

}  // namespace corvenzia
