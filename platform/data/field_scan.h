// Whole-table reading at the speed of the file: the rows of a table in
// natural order, read straight from the file a large run at a time, each
// handed out as its record bytes, with the chosen fields as slices of them
// (bytes as stored, no values built). What whole-table work reads: the build
// of the index orders and the rebuild of the actuals. The caller holds what
// keeps the rows from changing meanwhile (the file lock, or the table for
// itself).
//
// Beside it, the table of fixed-length keys such work groups rows by.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/dbf_file.h"

namespace corvenzia {

// Where chosen fields lie in a record, runs of adjacent fields joined, so the
// bytes of all of them in their order are copied in as few pieces as the
// layout allows.
class FieldSlices {
  public:
    // Throws DataError naming a field the table lacks.
    FieldSlices(const DbfFile& file, const std::vector<std::string>& fields);
    std::size_t length() const { return length_; }
    // The fields' bytes one after the other, into `out` (length() bytes).
    void copy(const char* record, char* out) const {
        for (const auto& [off, len] : pieces_) {
            std::memcpy(out, record + off, len);
            out += len;
        }
    }
    const std::vector<std::pair<std::size_t, std::size_t>>& pieces() const { return pieces_; }

  private:
    std::vector<std::pair<std::size_t, std::size_t>> pieces_;  // offset in the record, length
    std::size_t length_ = 0;
};

// Every row of the file from the first to the record count its header gives
// now, deleted rows included (the record's first byte says which), in
// natural order. `row` gets the record number and the record's bytes (valid
// for the call only). A file cut short or unreadable throws DataError.
void scanRows(const DbfFile& file,
              const std::function<void(uint32_t recno, const char* record)>& row);

// The same for a range of records [first, last], for work split over threads.
void scanRows(const DbfFile& file, uint32_t first, uint32_t last,
              const std::function<void(uint32_t recno, const char* record)>& row);

inline bool rowDeleted(const char* record) { return record[0] == '*'; }

// The values of a table that cannot be read as their field's type (bytes that
// are not a number in a numeric field, an impossible date), in rows not marked
// deleted: what the start-up check tells the person, so that the damage is
// known before a window meets it. Each is DbfFile::damageText's words with the
// table's name in front, the first `limit` of them; `found` counts them all.
std::vector<std::string> damagedValues(const DbfFile& file, std::size_t limit, std::size_t& found);

// The start-up check of the stored values: every dictionary table present in
// `folder`, read without a lock: a row is written whole, and a new row is
// blank, which reads as zero and as an empty date, so a save on another
// workstation meanwhile shows no damage that is not there. A table that does
// not open is left to the index check, which names it, unless it has no
// index orders (the index check passes it by): it is named here. Returns the message for the
// person, empty when no value is damaged; it is also told through the data notices.
std::string checkStoredValues(const std::filesystem::path& folder);

// Keys of one fixed length, each given the next number as it is first added:
// an open-addressing table over the keys, looked up once per row. Its hints
// let a caller start the look-ups of a batch of rows together, so a walk does
// not wait on memory row after row.
class KeySlots {
  public:
    explicit KeySlots(std::size_t keyLength) : keyLength_(keyLength), slots_(1024, kFree) {}

    static constexpr uint32_t kFree = UINT32_MAX;

    // The number of `key`, or kFree.
    uint32_t find(const char* key) const { return find(key, hash(key)); }
    uint32_t find(const char* key, uint64_t h) const {
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const uint32_t n = slots_[i];
            if (n == kFree || same(&keys_[n * keyLength_], key)) return n;
        }
    }
    // Gives `key` the next number, which it returns.
    uint32_t add(const char* key) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const uint32_t n = count_++;
        keys_.insert(keys_.end(), key, key + keyLength_);
        place(n);
        return n;
    }

    // Bring the first slot of a hash, and the key of the number found there,
    // into the cache ahead of use.
    void prefetchSlot(uint64_t h) const { __builtin_prefetch(&slots_[h & mask()]); }
    uint32_t firstCandidate(uint64_t h) const {
        const uint32_t n = slots_[h & mask()];
        if (n != kFree) __builtin_prefetch(&keys_[n * keyLength_]);
        return n;
    }

    uint64_t hash(const char* key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ keyLength_;
        std::size_t i = 0;
        for (; i + 8 <= keyLength_; i += 8) {
            uint64_t w;
            std::memcpy(&w, key + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        for (; i < keyLength_; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }

  private:
    std::size_t mask() const { return slots_.size() - 1; }
    bool same(const char* a, const char* b) const {
        std::size_t i = 0;
        for (; i + 8 <= keyLength_; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        for (; i < keyLength_; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    void place(uint32_t n) {
        std::size_t i = hash(&keys_[n * keyLength_]) & mask();
        while (slots_[i] != kFree) i = (i + 1) & mask();
        slots_[i] = n;
    }
    void grow() {
        slots_.assign(slots_.size() * 2, kFree);
        for (uint32_t n = 0; n < count_; ++n) place(n);
    }

    std::size_t keyLength_;
    std::vector<uint32_t> slots_;
    std::vector<char> keys_;
    uint32_t count_ = 0;
};

}  // namespace corvenzia
