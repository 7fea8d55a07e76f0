// The entries of one order as a whole order is built from them: the keys,
// all of one length, laid end to end, and beside them each one's record
// number. A million entries so take their bytes and four more each, in two
// blocks, instead of a string apiece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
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

// The first eight bytes of a key of `keyLength` bytes as a number, in key
// order (zeros past its end): sorting on it first, most comparisons of keys
// end without a look at their bytes.
inline uint64_t keyHead(const char* key, std::size_t keyLength) {
    uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b)
        head = (head << 8) | (b < keyLength ? static_cast<uint8_t>(key[b]) : 0u);
    return head;
}

// Entries made one by one (each with its `key` and `recno`) laid out so;
// std::invalid_argument, naming the order, for a key of another length.
template <class Entry>
PackedEntries packEntries(const std::vector<Entry>& entries, std::size_t keyLength,
                          std::string_view order) {
    PackedEntries out{keyLength, {}, {}};
    out.keys.reserve(entries.size() * keyLength);
    out.recnos.reserve(entries.size());
    for (const Entry& e : entries) {
        if (e.key.size() != keyLength)
            throw std::invalid_argument("chiave di lunghezza errata per l'ordine " +
                                        std::string(order));
        out.keys += e.key;
        out.recnos.push_back(e.recno);
    }
    return out;
}

}  // namespace corvenzia
