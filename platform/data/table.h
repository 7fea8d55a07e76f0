// An indexed table: the DBF file of a dictionary table together with the
// orders of its index, a controlling order and a current row.
//
// Rules kept here for every caller:
//   - every write of a row reaches every order: the row is written first, then
//     its changed keys, under the exclusive index lock;
//   - a unique order refuses a key that another live row holds; the row keeps
//     what it held before and the caller gets a DataError that says why;
//   - rows marked deleted keep their keys in every order (a position on them
//     stays valid and a unique key stays taken until a live row needs it),
//     but every seek and every walk passes over them;
//   - reads of the index take the shared index lock (or, on a local disk,
//     read the pages in memory with no lock while the index's change
//     counter shows no write since), so a workstation sees
//     the keys another one wrote before it let the lock go.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dbf_file.h"
#include "platform/data/dictionary.h"
#include "platform/data/order_store.h"
#include "platform/runtime/value.h"

namespace corvenzia {

class Table;

// Makes the order store of a table being opened.
using OrderStoreFactory = std::function<std::unique_ptr<OrderStore>(const TableDef&, DbfFile&,
                                                                    const std::filesystem::path&)>;
// No order store: a table opened for its rows alone (checks, updates, restores).
inline const OrderStoreFactory kNoOrders = [](const TableDef&, DbfFile&,
                                              const std::filesystem::path&) {
    return std::unique_ptr<OrderStore>();
};

// How tables reach their index files.
struct IndexFiles {
    // Opens the table's index file; DataError when it is missing or damaged.
    OrderStoreFactory open;
    // Makes a new, empty index file with every order of the dictionary,
    // replacing whatever file was there.
    OrderStoreFactory create;
};
// Without index files installed, every open table keeps its orders in memory,
// built from its rows at the open (one handle sees them).
void setIndexFiles(IndexFiles files);
const IndexFiles& indexFiles();

// Takes on `fd` (a table file opened for writing) the lock every opener of
// the table takes, for this handle alone: false when another handle has the
// table open. Held until `fd` is closed; it moves with the file when the file
// is renamed, so a file can be held before it takes a table's name.
bool holdTableExclusively(int fd);

class Table {
  public:
    // Opens NAME.DBF of the working folder with the orders of its index. A
    // missing or damaged file throws DataError.
    // `orders` empty: the installed index files. `exclusive`: only when no other handle
    // (workstation) has the table open, and none can open it while this one is; otherwise
    // DataError.
    static std::unique_ptr<Table> open(const TableDef& def, const std::filesystem::path& folder,
                                       const OrderStoreFactory& orders = {},
                                       bool exclusive = false);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableDef& def() const { return *def_; }
    const std::string& name() const { return def_->name; }
    DbfFile& dbf() { return *dbf_; }
    const DbfFile& dbf() const { return *dbf_; }
    OrderStore* orders() { return store_.get(); }
    // Puts another order store in place (the index check after a rebuild).
    void attachOrders(std::unique_ptr<OrderStore> store);

    // --- order ---------------------------------------------------------------
    int order() const { return order_; }  // 0: natural order
    // Makes `number` the controlling order (0: natural) and returns the one
    // before. An order the dictionary lacks throws DataError. The current row
    // stays.
    int setOrder(int number);
    // The key of the current row in an order of the table.
    std::string keyOf(int number) const;

    // --- moving (deleted rows are passed over) -------------------------------
    // Seeks key bytes (code page 858) in the controlling order: the first live
    // row whose key begins with them. Not found: the end position, false.
    bool seek(std::string_view key);
    bool seekValue(const Value& key);
    void goTop();
    void goBottom();
    void skip(long n = 1);
    // Makes the row current as it is (also a deleted row); out of range: the
    // end position.
    void goTo(uint32_t recno);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    uint32_t recNo() const { return dbf_->recNo(); }
    uint32_t lastRec() { return dbf_->refresh(); }

    // --- current row --------------------------------------------------------
    Value get(std::string_view field) const { return dbf_->get(field); }
    // Needs the row's lock or the file lock; the keys follow at commit().
    void put(std::string_view field, const Value& value);
    bool deleted() const { return !eof_ && dbf_->deleted(); }
    // Marks the current row deleted (nothing packs a table).
    void deleteRow();
    // Writes the pending row and its keys. A refused unique key throws.
    void commit();

    // --- locks ---------------------------------------------------------------
    bool lockRecord();
    bool appendBlank();
    void unlockRecords();
    bool lockFile();
    void unlockFile();

    void close();

    // What the table's file says of itself now (record count, length, last write).
    TableFileState fileState();

    // Rebuilds every order from the rows, sorting first (the index lock held).
    void rebuildOrders();
    // The entries order `index` of the dictionary's list should hold, in key
    // order, computed from the rows.
    std::vector<IndexEntry> expectedEntries(size_t index);

  private:
    // Writes the pending row, then lets the locks go through `release` even
    // when the write is refused: the row keeps what it held.
    void commitThenRelease(void (DbfFile::*release)());
    Table(const TableDef& def, std::unique_ptr<DbfFile> dbf, std::unique_ptr<OrderStore> store);
    const OrderDef& orderDef(int number) const;
    // Reads the row (refreshing the count when it is beyond); `walking`: a step
    // of a walk, which may read the rows that follow ahead.
    void load(uint32_t recno, bool walking = false);
    IndexEntry entryHere() const;
    void endBatch();
    void toEnd();
    bool settleForward(bool have);                 // first live row from at_ on
    bool settleBackward(IndexEntry e, bool have);  // first live row from e back
    void naturalForward();
    bool naturalBackward();
    std::vector<std::string> allKeys() const;
    std::string keyAt(size_t index) const;  // the key of the dictionary's order `index`
    // Counting a change of rows and keys in the index store (the exclusive
    // index lock held for the first two).
    void openChange();
    void endChangeUnlessHeld();
    void closeChange();
    void stamp();        // the index lock held
    void stampRows();    // takes the index lock unless the file lock defers it
    void stampLocked();  // stamp(), taking the index lock

    const TableDef* def_;
    // Per order of the dictionary, the fields whose bytes make its key; empty
    // when a part must be computed.
    std::vector<std::vector<size_t>> keyFields_;
    // A handle of its own on the DBF file whose shared lock on one byte past
    // the xBase lock regions says "open here"; an exclusive opener takes it
    // exclusively.
    int presenceFd_ = -1;
    std::unique_ptr<DbfFile> dbf_;
    std::unique_ptr<OrderStore> store_;
    int order_ = 0;
    bool eof_ = true;
    bool bof_ = true;

    // The row being changed: its keys and values as they were before the first
    // put, so the keys can move and a refused write can be undone.
    bool pending_ = false;
    bool appended_ = false;
    uint32_t pendingRec_ = 0;
    std::vector<std::string> oldKeys_;
    std::vector<Value> oldValues_;
    IndexEntry at_;  // the entry the last move in order atOrder_ landed on
    int atOrder_ = -1;
    bool batch_ = false;         // the store keeps its changes until the file unlock
    bool changeOpen_ = false;    // a change counted in the index store, not yet ended
    bool rowsWritten_ = false;   // rows written under the file lock, not yet stamped
    bool changeFailed_ = false;  // the index refused part of the change: never ended
    // A failed index change left the orders out of step with the rows (or the
    // index could not be put back): repairOrders() before their next use.
    bool ordersStale_ = false;
    void repairOrders();
    void indexAbandoned(const std::vector<std::string>& keys);
};

}  // namespace corvenzia
