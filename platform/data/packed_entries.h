// The entries of one order as a whole order is built from them: the keys,
// all of one length, laid end to end, and beside them each one's record
// number. A million entries so take their bytes and four more each, in two
// blocks, instead of a string apiece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvenzia {

struct PackedEntries {
    std::size_t keyLength = 0;
    std::string keys;  // size() * keyLength bytes
    std::vector<uint32_t> recnos;

    std::size_t size() const { return recnos.size(); }
    std::string_view key(std::size_t i) const { return {keys.data() + i * keyLength, keyLength}; }
};

}  // namespace corvenzia
