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

#include "platform/data/packed_entries.h"
#include "platform/data/table_state.h"

namespace corvenzia {

struct IndexEntry {
    std::string key;
    uint32_t recno = 0;
};

// The refusal when the index lock cannot be had within the lock wait.
inline constexpr const char* kIndexBusy =
    "l'indice è occupato da un'altra postazione; riprovare tra poco";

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
    // exists. Here and in the moves below, `out` is filled only once the
    // arguments were read, and only when an entry is found: it may be the
    // `from` it follows, so a walk takes each entry in the place of the one
    // before.
    virtual bool lowerBound(const std::string& tag, std::string_view key, uint32_t recno,
                            IndexEntry& out) = 0;
    virtual bool first(const std::string& tag, IndexEntry& out) = 0;
    virtual bool last(const std::string& tag, IndexEntry& out) = 0;
    // The entry after / before `from` (which need not exist any more).
    virtual bool next(const std::string& tag, const IndexEntry& from, IndexEntry& out) = 0;
    virtual bool prev(const std::string& tag, const IndexEntry& from, IndexEntry& out) = 0;
    // Rows the entries after the last next() name, new since the previous
    // call, at most `max` of them into `out`: a walk may ask the table file
    // to bring them near before it reads them. Only a hint, from what is in
    // memory: nothing is read for it, and it may be stale or empty.
    virtual size_t upcoming(uint32_t* /*out*/, size_t /*max*/) { return 0; }

    virtual void insert(const std::string& tag, std::string_view key, uint32_t recno) = 0;
    virtual void remove(const std::string& tag, std::string_view key, uint32_t recno) = 0;
    // Between the two, the writer holds the table's file lock: the store may
    // keep its changes in memory and write them at endBatch() (the exclusive
    // index lock held).
    virtual void beginBatch() {}
    virtual void endBatch() {}
    // The key changes of one row, made between the two with the exclusive
    // index lock held, reach the file together or not at all: when
    // endRowChange() throws, or dropRowChange() is called after a failure
    // between the two, the orders on file and in memory are as they were at
    // beginRowChange(). Inside a batch they simply join it.
    virtual void beginRowChange() {}
    virtual void endRowChange() {}
    virtual void dropRowChange() {}
    // True when a failed change could not be taken back: the orders must be
    // built again (build() of each, then markInStep()) before they are used.
    virtual bool needsRebuild() const { return false; }
    // Replaces the order's whole contents (entries in any order).
    virtual void build(const std::string& tag, PackedEntries entries) = 0;
    // Every entry of the order, in key order (for the index check).
    virtual std::vector<IndexEntry> all(const std::string& tag) = 0;

    // The orders the store holds: name and key expression text.
    virtual std::vector<std::pair<std::string, std::string>> tags() = 0;
    // Checks the store's own structure; throws DataError naming the fault.
    virtual void verify() = 0;

    // --- whether the orders are in step with the table, from the files alone --
    // Each with the exclusive index lock held. A writer calls beginChange()
    // before it writes a row whose keys move or a new row, and endChange() once
    // every order holds the row's keys; after a write that moved no key,
    // rowsWritten(). A crash in between leaves the store marked or naming the
    // table as it was, and the start-up check then walks it key by key.
    virtual void beginChange() {}
    virtual void endChange(const TableFileState&) {}
    virtual void rowsWritten(const TableFileState&) {}
    // After a walk or a rebuild found the orders to hold the keys of the
    // table's rows: nothing is under way any more.
    virtual void markInStep(const TableFileState&) {}
    enum class Step { InStep, Unknown, Damaged };
    // InStep when the store says it was left in step with the table as its
    // file stands and nothing is under way; Damaged when its structure already
    // shows damage (`why` says what); Unknown when only a walk can tell.
    virtual Step stepWith(const TableFileState&, std::string& why) {
        (void)why;
        return Step::Unknown;
    }
};

// Orders kept in memory by one handle; other handles do not see them. Used
// where a table is opened without its index file.
std::unique_ptr<OrderStore> makeMemoryOrderStore(
    const std::vector<std::pair<std::string, std::string>>& tags = {});

}  // namespace corvenzia
