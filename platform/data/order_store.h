// The index orders of one open table, as the table sees them: entries of
// (key, record number) per order, kept in key order (equal keys by record
// number), and the index lock that makes a group of reads or writes see one
// state of the file shared by all workstations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvenzia {

struct IndexEntry {
    std::string key;
    uint32_t recno = 0;
};

class OrderStore {
  public:
    virtual ~OrderStore() = default;

    // The index lock. Readers take it shared, writers exclusive; taking it
    // makes the store drop whatever it read before another workstation wrote.
    // Returns false when it could not be had within the lock wait.
    virtual bool lockShared() = 0;
    virtual bool lockExclusive() = 0;
    virtual void unlock() = 0;

    // First entry not less than (key, recno): true and `out` filled when one
    // exists.
    virtual bool lowerBound(const std::string& tag, std::string_view key, uint32_t recno,
                            IndexEntry& out) = 0;
    virtual bool first(const std::string& tag, IndexEntry& out) = 0;
    virtual bool last(const std::string& tag, IndexEntry& out) = 0;
    // The entry after / before `from` (which need not exist any more).
    virtual bool next(const std::string& tag, const IndexEntry& from, IndexEntry& out) = 0;
    virtual bool prev(const std::string& tag, const IndexEntry& from, IndexEntry& out) = 0;

    virtual void insert(const std::string& tag, std::string_view key, uint32_t recno) = 0;
    virtual void remove(const std::string& tag, std::string_view key, uint32_t recno) = 0;
    // Replaces the order's whole contents (entries in any order).
    virtual void build(const std::string& tag, std::vector<IndexEntry> entries) = 0;
    // Every entry of the order, in key order (for the index check).
    virtual std::vector<IndexEntry> all(const std::string& tag) = 0;

    // The orders the store holds: name and key expression text.
    virtual std::vector<std::pair<std::string, std::string>> tags() = 0;
    // Checks the store's own structure; throws DataError naming the fault.
    virtual void verify() = 0;
};

// Orders kept in memory by one handle; other handles do not see them. Used
// where a table is opened without its index file.
std::unique_ptr<OrderStore> makeMemoryOrderStore(
    const std::vector<std::pair<std::string, std::string>>& tags = {});

}  // namespace corvenzia
