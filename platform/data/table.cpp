#include "platform/data/table.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/data/field_scan.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/safe_file.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace {

IndexFiles& installedIndexFiles() {
    static IndexFiles f;
    return f;
}

// Holds the index lock for one group of index operations.
class IndexLock {
  public:
    IndexLock(OrderStore* s, bool exclusive, const std::string& table) : s_(s) {
        if (!s_) return;
        const bool ok = exclusive ? s_->lockExclusive() : s_->lockShared();
        if (!ok) {
            s_ = nullptr;
            throw DataError(table, kIndexBusy);
        }
    }
    ~IndexLock() {
        if (s_) s_->unlock();
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

  private:
    OrderStore* s_;
};

std::string shown(const std::string& key) {
    std::string s = cp858ToUtf8(key);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The presence byte: just past the whole-file lock region of the xBase scheme,
// so no record, append or file lock ever touches it.
constexpr off_t kPresenceByte = LockManager::kLockBase + 1;

// Takes the presence lock on a handle of its own; -1 when another handle
// holds it in the conflicting way.
int takePresence(const std::filesystem::path& path, bool exclusive, const std::string& table) {
    const int fd = openExisting(path, O_RDWR);
    if (fd < 0) throw DataError(table, "impossibile aprire il file: " + fileErrorText(errno));
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kPresenceByte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The fields of a key made only of stored bytes (fields and DTOS of dates);
// empty when a part must be computed.
std::vector<std::string> storedParts(const OrderDef& o) {
    std::vector<std::string> names;
    for (const auto& p : o.key.parts) {
        if (p.kind != KeyPart::Kind::Field && p.kind != KeyPart::Kind::Dtos) return {};
        names.push_back(p.field);
    }
    return names;
}

}  // namespace

bool holdTableExclusively(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kPresenceByte;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void setIndexFiles(IndexFiles files) { installedIndexFiles() = std::move(files); }
const IndexFiles& indexFiles() { return installedIndexFiles(); }

void Table::attachOrders(std::unique_ptr<OrderStore> store) {
    commit();
    store_ = std::move(store);
    changeOpen_ = rowsWritten_ = changeFailed_ = false;
}

std::unique_ptr<Table> Table::open(const TableDef& def, const std::filesystem::path& folder,
                                   const OrderStoreFactory& orders, bool exclusive) {
    const auto path = folder / (def.name + ".DBF");
    if (!std::filesystem::exists(path))
        throw DataError(def.name, "il file " + path.filename().string() + " non esiste");
    const int presence = takePresence(path, exclusive, def.name);
    if (presence < 0)
        throw TableBusy(def.name, exclusive
                                      ? "la tabella è aperta da un'altra postazione"
                                      : "la tabella è in uso esclusivo da un'altra postazione");
    struct Guard {
        int fd;
        ~Guard() {
            if (fd >= 0) ::close(fd);
        }
    } guard{presence};
    auto dbf = DbfFile::open(path, def.name);
    std::unique_ptr<OrderStore> store;
    const OrderStoreFactory& f = orders ? orders : installedIndexFiles().open;
    if (!def.orders.empty()) {
        if (f) {
            store = f(def, *dbf, folder);
        } else {
            std::vector<std::pair<std::string, std::string>> tags;
            for (const auto& o : def.orders) tags.push_back({o.tag, o.key.text()});
            store = makeMemoryOrderStore(tags);
        }
    }
    // Every key part must be a field of the file (a table of an older
    // structure opens without its orders, for the structure update).
    if (store)
        for (const auto& o : def.orders) o.key.length(*dbf);
    std::unique_ptr<Table> t(new Table(def, std::move(dbf), std::move(store)));
    t->presenceFd_ = guard.fd;
    guard.fd = -1;
    if (t->store_ && !f) t->rebuildOrders();  // memory orders start from the rows
    t->goTop();
    return t;
}

Table::Table(const TableDef& def, std::unique_ptr<DbfFile> dbf, std::unique_ptr<OrderStore> store)
    : def_(&def), dbf_(std::move(dbf)), store_(std::move(store)) {
    // The keys made of stored bytes are the bytes of their fields, found once.
    for (const auto& o : def_->orders) {
        std::vector<size_t> fields;
        for (const std::string& name : storedParts(o)) {
            const int i = dbf_->fieldIndex(name);
            if (i < 0) {
                fields.clear();
                break;
            }
            fields.push_back(static_cast<size_t>(i));
        }
        keyFields_.push_back(std::move(fields));
    }
}

Table::~Table() {
    try {
        close();
    } catch (...) {
        // A failing close in a destructor has nobody to tell; close() reports.
    }
}

void Table::close() {
    if (!dbf_) return;
    std::exception_ptr refused;
    try {
        commit();
        endBatch();
        closeChange();
    } catch (...) {
        refused = std::current_exception();  // the file is closed all the same
    }
    dbf_->close();
    store_.reset();
    dbf_.reset();
    if (presenceFd_ >= 0) ::close(presenceFd_);
    presenceFd_ = -1;
    if (refused) std::rethrow_exception(refused);
}

const OrderDef& Table::orderDef(int number) const {
    const OrderDef* o = def_->order(number);
    if (!o || !store_)
        throw DataError(def_->name, "ordine di indice " + std::to_string(number) + " inesistente");
    return *o;
}

int Table::setOrder(int number) {
    if (number != 0) orderDef(number);
    const int before = order_;
    order_ = number;
    return before;
}

std::string Table::keyOf(int number) const {
    return keyAt(static_cast<size_t>(&orderDef(number) - def_->orders.data()));
}

std::string Table::keyAt(size_t index) const {
    const std::vector<size_t>& fields = keyFields_[index];
    if (fields.empty()) return def_->orders[index].key.evaluate(*dbf_);
    std::string key;
    for (size_t f : fields) key += dbf_->raw(f);
    return key;
}

std::vector<std::string> Table::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(def_->orders.size());
    for (size_t i = 0; i < def_->orders.size(); ++i) keys.push_back(keyAt(i));
    return keys;
}

// --- moving ------------------------------------------------------------------

void Table::load(uint32_t recno, bool walking) {
    commit();
    if (recno > dbf_->recCount()) dbf_->refresh();
    // A walk that meets the rows in file order reads them ahead, as the
    // natural order's walk does.
    if (walking && !dbf_->eof() && recno == dbf_->recNo() + 1)
        dbf_->skip(1);
    else
        dbf_->goTo(recno);
    eof_ = dbf_->eof();
    bof_ = false;
}

void Table::toEnd() {
    commit();
    dbf_->goTo(dbf_->recCount() + 1);
    eof_ = true;
}

void Table::goTo(uint32_t recno) {
    load(recno);
    bof_ = eof_;
}

// From the entry in at_ (when `have`), each next entry taken into at_ in
// its place, as the store allows.
bool Table::settleForward(bool have) {
    atOrder_ = -1;  // until a row is found
    while (have) {
        load(at_.recno, true);
        if (!eof_ && !dbf_->deleted()) {
            atOrder_ = order_;
            return true;
        }
        have = store_->next(orderDef(order_).tag, at_, at_);
    }
    toEnd();
    return false;
}

bool Table::settleBackward(IndexEntry e, bool have) {
    const std::string& tag = orderDef(order_).tag;
    while (have) {
        load(e.recno, true);
        if (!eof_ && !dbf_->deleted()) {
            at_ = std::move(e);
            atOrder_ = order_;
            return true;
        }
        IndexEntry p;
        have = store_->prev(tag, e, p);
        e = p;
    }
    return false;
}

void Table::naturalForward() {
    while (!dbf_->eof() && dbf_->deleted()) dbf_->skip(1);
    eof_ = dbf_->eof();
}

// Back from the current row to the nearest live row before it; false when
// there is none (the file then rests on its first row).
bool Table::naturalBackward() {
    for (;;) {
        dbf_->skip(-1);
        if (dbf_->bof()) return false;
        if (!dbf_->deleted()) return true;
    }
}

bool Table::seek(std::string_view key) {
    commit();
    if (order_ == 0) throw DataError(def_->name, "ricerca per chiave senza un ordine di indice");
    const OrderDef& o = orderDef(order_);
    if (key.size() > static_cast<size_t>(o.key.length(*dbf_))) {  // no key is that long
        toEnd();
        return false;
    }
    repairOrders();
    IndexLock lock(store_.get(), false, def_->name);
    const bool have = store_->lowerBound(o.tag, key, 0, at_);
    bof_ = false;
    if (!settleForward(have)) return false;
    if (keyOf(order_).compare(0, key.size(), key) == 0) return true;
    toEnd();
    return false;
}

bool Table::seekValue(const Value& key) {
    std::string bytes;
    try {
        bytes = KeyExpression::fromValue(key);
    } catch (const std::exception&) {
        // A character no table can hold: no row has that key.
        toEnd();
        return false;
    }
    return seek(bytes);
}

void Table::goTop() {
    commit();
    bof_ = false;
    if (order_ == 0) {
        dbf_->refresh();
        dbf_->goTop();
        naturalForward();
        if (eof_) toEnd();
    } else {
        repairOrders();
        IndexLock lock(store_.get(), false, def_->name);
        const bool have = store_->first(orderDef(order_).tag, at_);
        settleForward(have);
    }
    bof_ = eof_;
}

void Table::goBottom() {
    commit();
    bof_ = false;
    bool found = false;
    if (order_ == 0) {
        dbf_->refresh();
        dbf_->goBottom();
        found = !dbf_->eof() && (!dbf_->deleted() || naturalBackward());
    } else {
        repairOrders();
        IndexLock lock(store_.get(), false, def_->name);
        IndexEntry e;
        const bool have = store_->last(orderDef(order_).tag, e);
        found = settleBackward(std::move(e), have);
    }
    if (found) {
        eof_ = false;
    } else {
        toEnd();
        bof_ = true;
    }
}

void Table::skip(long n) {
    commit();
    if (n == 0) {
        if (!eof_) load(recNo());
        return;
    }
    if (eof_ && n > 0) return;
    if (order_ == 0) {
        if (eof_) {  // back from the end position: the last live row
            goBottom();
            ++n;
            if (eof_) return;
        }
        for (; n > 0 && !eof_; --n) {
            dbf_->skip(1);
            naturalForward();
        }
        for (; n < 0; ++n) {
            const uint32_t here = dbf_->recNo();
            if (!naturalBackward()) {
                goTo(here);
                bof_ = true;
                return;
            }
        }
        bof_ = false;
        if (eof_) toEnd();
        return;
    }
    const std::string& tag = orderDef(order_).tag;
    repairOrders();
    IndexLock lock(store_.get(), false, def_->name);
    if (eof_) {  // back from the end position
        IndexEntry e;
        const bool have = store_->last(tag, e);
        if (!settleBackward(std::move(e), have)) {
            toEnd();
            bof_ = true;
            return;
        }
        eof_ = false;
        ++n;
    }
    for (; n > 0; --n) {
        // From the entry the last move landed on (else the current row's),
        // the next one taken into its place.
        if (atOrder_ != order_ || at_.recno != recNo()) at_ = IndexEntry{keyOf(order_), recNo()};
        const bool have = store_->next(tag, at_, at_);
        // The rows of the entries some steps on, brought near while this
        // one is read: in an order over rows stored as they arrived, each is
        // elsewhere in the file.
        uint32_t soon[32];
        for (size_t i = 0, k = store_->upcoming(soon, 32); i < k; ++i) dbf_->prefetchRow(soon[i]);
        if (!settleForward(have)) return;
    }
    for (; n < 0; ++n) {
        const uint32_t here = recNo();
        IndexEntry from = entryHere(), e;
        const bool have = store_->prev(tag, from, e);
        if (!settleBackward(std::move(e), have)) {
            load(here);
            bof_ = true;
            return;
        }
    }
    bof_ = false;
}

// --- writing -------------------------------------------------------------------

void Table::put(std::string_view field, const Value& value) {
    if (eof_) throw DataError(def_->name, "nessuna riga corrente da scrivere");
    if (!pending_) {
        pending_ = true;
        pendingRec_ = recNo();
        oldKeys_ = allKeys();
        oldValues_.clear();
        for (size_t i = 0; i < dbf_->fields().size(); ++i) oldValues_.push_back(dbf_->get(i));
    }
    dbf_->put(field, value);
}

void Table::deleteRow() {
    if (eof_) throw DataError(def_->name, "nessuna riga corrente da cancellare");
    commit();
    atOrder_ = -1;
    dbf_->setDeleted(true);
    dbf_->flush();
    stampRows();
}

// The entry of the current row in the controlling order: the one the last move
// landed on, while the row is still that one and unchanged since.
IndexEntry Table::entryHere() const {
    if (atOrder_ == order_ && at_.recno == recNo()) return at_;
    return IndexEntry{keyOf(order_), recNo()};
}

void Table::commit() {
    if (!pending_ || !dbf_) return;
    atOrder_ = -1;
    if (recNo() != pendingRec_ || dbf_->eof()) {
        // The row was written when the file moved on, but its keys were not
        // kept (a new row without keys, changed keys left as they were): the
        // index may be out of step until a walk or a rebuild, and says so
        // with a change counted that never ends.
        if (store_) {
            try {
                IndexLock lock(store_.get(), true, def_->name);
                store_->beginChange();
            } catch (const std::exception&) {
            }
        }
        pending_ = appended_ = false;
        return;
    }
    pending_ = false;
    const bool appended = appended_;
    appended_ = false;
    if (!store_) {
        dbf_->flush();
        return;
    }
    std::vector<std::string> keys = allKeys();
    if (!appended && keys == oldKeys_) {  // no key moved: the index stays as it is
        dbf_->flush();
        stampRows();
        return;
    }
    IndexLock lock(store_.get(), true, def_->name);
    openChange();
    // Unique orders first: a key another live row holds refuses the write.
    std::vector<std::pair<const OrderDef*, IndexEntry>> evict;
    bool refused = false;
    std::string refusedKey;
    for (size_t i = 0; i < def_->orders.size() && !refused; ++i) {
        const OrderDef& o = def_->orders[i];
        if (!o.unique || (!appended && keys[i] == oldKeys_[i])) continue;
        IndexEntry e;
        bool have = store_->lowerBound(o.tag, keys[i], 0, e);
        while (have && e.key == keys[i]) {
            if (e.recno != pendingRec_) {
                if (e.recno > dbf_->recCount()) dbf_->refresh();
                // The holder's delete flag is read from the file. Moving
                // there writes this row first; a refusal below puts its
                // old values back.
                DbfFile& f = *dbf_;
                const uint32_t mine = pendingRec_;
                f.flush();
                f.goTo(e.recno);
                const bool live = !f.eof() && !f.deleted();
                f.goTo(mine);
                if (live) {
                    refused = true;
                    refusedKey = keys[i];
                    break;
                }
                evict.push_back({&o, e});
            }
            IndexEntry n;
            have = store_->next(o.tag, e, n);
            e = n;
        }
    }
    if (refused) {
        appended_ = false;
        // The row goes back to what it held; a new row stays marked deleted.
        for (size_t i = 0; i < oldValues_.size(); ++i) dbf_->put(i, oldValues_[i]);
        if (appended) {
            dbf_->setDeleted(true);
            keys = allKeys();
        }
        dbf_->flush();
        if (appended) {
            try {
                indexAbandoned(keys);
            } catch (const DataError&) {
                changeFailed_ = ordersStale_ = true;
                throw;
            }
        }
        endChangeUnlessHeld();
        throw DataError(def_->name, "la chiave \"" + shown(refusedKey) + "\" è già presente");
    }
    // The row is positioned again after the holder checks above moved the file.
    dbf_->flush();
    // A row giving up a unique key: a deleted row with that key, if any,
    // should hold it now, which only a walk of the rows can find. Rare (a
    // registration keeps its key), so the index says it wants that walk at
    // the next start.
    if (!appended)
        for (size_t i = 0; i < def_->orders.size(); ++i)
            if (def_->orders[i].unique && keys[i] != oldKeys_[i]) {
                store_->beginChange();
                break;
            }
    try {
        // Every order takes the row's keys, or none does.
        store_->beginRowChange();
        for (const auto& [o, e] : evict) store_->remove(o->tag, e.key, e.recno);
        for (size_t i = 0; i < def_->orders.size(); ++i) {
            const OrderDef& o = def_->orders[i];
            if (appended) {
                store_->insert(o.tag, keys[i], pendingRec_);
            } else if (keys[i] != oldKeys_[i]) {
                store_->remove(o.tag, oldKeys_[i], pendingRec_);
                store_->insert(o.tag, keys[i], pendingRec_);
            }
        }
        store_->endRowChange();
    } catch (const DataError&) {
        // The index could not take the row (a disk that refuses the write)
        // and is as it was before it: the row goes back to what it held, a
        // new row stays marked deleted, so no walk finds a row whose save was
        // refused. The change stays under way, so the check at start walks
        // the index whatever happens next.
        store_->dropRowChange();
        changeFailed_ = true;
        try {
            for (size_t i = 0; i < oldValues_.size(); ++i) dbf_->put(i, oldValues_[i]);
            if (appended) dbf_->setDeleted(true);
            dbf_->flush();
        } catch (const DataError&) {
        }
        // The abandoned new row needs its keys like any deleted row; in a
        // batch the index forgot the batch's keys too; and an index that
        // could not be put back is not to be trusted: each of these is
        // rebuilt from the rows before the orders are next used.
        try {
            if (appended) indexAbandoned(allKeys());
        } catch (const DataError&) {
            ordersStale_ = true;
        }
        if (batch_ || store_->needsRebuild()) ordersStale_ = true;
        throw;
    }
    endChangeUnlessHeld();
}

// A new row given up: its keys go where they are free (a unique key another
// row holds stays that row's), so the orders stay in step with the file.
void Table::indexAbandoned(const std::vector<std::string>& keys) {
    store_->beginRowChange();
    try {
        for (size_t i = 0; i < def_->orders.size(); ++i) {
            const OrderDef& o = def_->orders[i];
            IndexEntry e;
            if (o.unique && store_->lowerBound(o.tag, keys[i], 0, e) && e.key == keys[i]) continue;
            store_->insert(o.tag, keys[i], pendingRec_);
        }
        store_->endRowChange();
    } catch (...) {
        store_->dropRowChange();
        throw;
    }
}

// Orders a failed change left out of step are built again from the rows,
// under the table's file lock (no row changes meanwhile), before they are
// read or changed. Refused while another workstation holds the file lock.
void Table::repairOrders() {
    if (!store_ || (!ordersStale_ && !store_->needsRebuild())) return;
    const bool locked = dbf_->fileLocked();
    if (!locked && !dbf_->lockFile())
        throw DataError(def_->name,
                        "l'indice va ricostruito dopo una scrittura non riuscita, ma la tabella "
                        "è bloccata da un'altra postazione; riprovare tra poco");
    try {
        rebuildOrders();
    } catch (const std::exception& e) {
        if (!locked) dbf_->unlockFile();
        throw DataError(def_->name,
                        std::string("l'indice va ricostruito dopo una scrittura non riuscita, "
                                    "ma la ricostruzione non è riuscita: ") +
                            e.what());
    }
    if (!locked) dbf_->unlockFile();
}

// The change counted in the index store stays open while the file lock is
// held: no other workstation writes rows then, so the rows written under it
// count as one change, begun at the first and ended at the unlock.
void Table::openChange() {
    if (changeOpen_) return;
    store_->beginChange();
    changeOpen_ = true;
}

TableFileState Table::fileState() {
    TableFileState s;
    s.records = dbf_->refresh();
    struct stat st {};
    if (::fstat(presenceFd_, &st) == 0) {
        s.size = static_cast<uint64_t>(st.st_size);
        s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

// The stamp is what lets the next start skip the walk of the orders; failing
// to write it costs that walk and nothing else, so it never fails a write that
// reached the file.
void Table::stamp() {
    try {
        if (changeOpen_ && changeFailed_) {
            // Left under way: only the walk at the next start can vouch for the index.
        } else if (changeOpen_) {
            store_->endChange(fileState());
        } else {
            store_->rowsWritten(fileState());
        }
        changeOpen_ = rowsWritten_ = changeFailed_ = false;
    } catch (const std::exception&) {
    }
}

void Table::endChangeUnlessHeld() {
    if (dbf_->fileLocked()) {
        rowsWritten_ = true;
        return;
    }
    stamp();
}

void Table::stampRows() {
    if (!store_) return;
    if (dbf_->fileLocked()) {
        rowsWritten_ = true;
        return;
    }
    stampLocked();
}

void Table::closeChange() {
    if (!store_ || (!changeOpen_ && !rowsWritten_)) return;
    stampLocked();
}

// A refused index lock, like a failed stamp, costs only the walk at the next start.
void Table::stampLocked() {
    try {
        IndexLock lock(store_.get(), true, def_->name);
        stamp();
    } catch (const std::exception&) {
    }
}

// --- locks ---------------------------------------------------------------------

bool Table::lockRecord() {
    commit();
    if (eof_) return false;
    repairOrders();  // before the row's keys change
    const bool ok = dbf_->lockRecord();
    eof_ = dbf_->eof();
    return ok;
}

bool Table::appendBlank() {
    commit();
    repairOrders();
    // The new row reaches the file before its keys: counted as a change first.
    if (store_ && !changeOpen_) {
        IndexLock lock(store_.get(), true, def_->name);
        openChange();
    }
    if (!dbf_->appendBlank()) {
        if (!dbf_->fileLocked()) closeChange();
        return false;
    }
    eof_ = bof_ = false;
    pending_ = appended_ = true;
    pendingRec_ = dbf_->recNo();
    oldKeys_.clear();
    oldValues_.clear();
    for (size_t i = 0; i < dbf_->fields().size(); ++i) oldValues_.push_back(dbf_->get(i));
    return true;
}

void Table::commitThenRelease(void (DbfFile::*release)()) {
    try {
        commit();
    } catch (...) {
        (dbf_.get()->*release)();
        throw;
    }
    (dbf_.get()->*release)();
}

void Table::unlockRecords() { commitThenRelease(&DbfFile::unlockRecords); }

bool Table::lockFile() {
    commit();
    const bool ok = dbf_->lockFile();
    if (ok) {
        try {
            repairOrders();
        } catch (...) {
            dbf_->unlockFile();
            throw;
        }
    }
    if (ok && store_ && !batch_) {
        // The index as every other workstation left it, read under its lock.
        try {
            IndexLock lock(store_.get(), true, def_->name);
            store_->beginBatch();
            batch_ = true;
        } catch (...) {
            dbf_->unlockFile();
            throw;
        }
    }
    if (ok && !eof_) load(recNo());
    return ok;
}

void Table::unlockFile() {
    std::exception_ptr refused;
    try {
        commit();
    } catch (...) {
        refused = std::current_exception();
    }
    try {
        endBatch();
    } catch (...) {
        // The rows are in the table; their keys did not all reach the
        // index. Built again from the rows while no other workstation can
        // write them; when that fails too, before the orders are next used
        // here, and at the next start. The lock goes all the same.
        changeFailed_ = ordersStale_ = true;
        if (!refused) refused = std::current_exception();
        try {
            repairOrders();
        } catch (...) {
        }
    }
    dbf_->unlockFile();
    closeChange();
    if (refused) std::rethrow_exception(refused);
}

// The index changes kept in memory under the file lock reach the file, before
// the lock goes (no other workstation may write the table until they have).
void Table::endBatch() {
    if (!batch_) return;
    batch_ = false;
    IndexLock lock(store_.get(), true, def_->name);
    store_->endBatch();
}

// --- whole orders ----------------------------------------------------------------

namespace {
PackedEntries scannedEntries(const DbfFile& file, const OrderDef& o);
}

std::vector<IndexEntry> Table::expectedEntries(size_t index) {
    commit();
    const OrderDef& o = def_->orders.at(index);
    if (!storedParts(o).empty()) {
        dbf_->flush();
        dbf_->refresh();
        const PackedEntries scanned = scannedEntries(*dbf_, o);
        std::vector<IndexEntry> out;
        out.reserve(scanned.size());
        for (std::size_t i = 0; i < scanned.size(); ++i)
            out.push_back({std::string(scanned.key(i)), scanned.recnos[i]});
        return out;
    }
    const uint32_t keep = eof_ ? 0 : recNo();
    std::vector<IndexEntry> out;
    // A unique order holds, per key, the live row, else the first deleted one.
    std::map<std::string, std::pair<uint32_t, bool>> unique;
    const uint32_t n = dbf_->refresh();
    if (!o.unique) out.reserve(n);
    dbf_->goTop();
    for (uint32_t r = 1; r <= n && !dbf_->eof(); ++r, dbf_->skip(1)) {
        std::string k = o.key.evaluate(*dbf_);
        if (o.unique) {
            const bool live = !dbf_->deleted();
            auto [it, fresh] = unique.try_emplace(std::move(k), dbf_->recNo(), live);
            if (!fresh && live && !it->second.second) it->second = {dbf_->recNo(), true};
        } else {
            out.push_back({std::move(k), dbf_->recNo()});
        }
    }
    for (auto& [k, v] : unique) out.push_back({k, v.first});
    std::sort(out.begin(), out.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    if (keep)
        goTo(keep);
    else
        toEnd();
    return out;
}

namespace {

// Sorts on the machine's cores: as many runs as there are cores (up to 16,
// each of a useful size) sorted at once, then merged pairwise, a round at a
// time. An order's entries so sort fast even when the orders are built one
// at a time to keep the memory down.
template <class It, class Less>
void parallelSort(It first, It last, Less less) {
    const auto n = static_cast<std::size_t>(last - first);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t runs = 1;
    while (runs * 2 <= std::min<std::size_t>(cores, 16) && n / (runs * 2) >= 65536) runs *= 2;
    if (runs == 1) {
        std::sort(first, last, less);
        return;
    }
    std::vector<It> at;
    for (std::size_t i = 0; i <= runs; ++i)
        at.push_back(first + static_cast<std::ptrdiff_t>(n * i / runs));
    auto together = [](std::vector<std::future<void>>& work) {
        for (auto& w : work) w.get();
    };
    std::vector<std::future<void>> work;
    for (std::size_t i = 0; i < runs; ++i)
        work.push_back(
            std::async(std::launch::async, [&, i] { std::sort(at[i], at[i + 1], less); }));
    together(work);
    for (std::size_t width = 1; width < runs; width *= 2) {
        work.clear();
        for (std::size_t i = 0; i + width < runs; i += 2 * width)
            work.push_back(std::async(std::launch::async, [&, i, width] {
                std::inplace_merge(at[i], at[i + width], at[std::min(runs, i + 2 * width)], less);
            }));
        together(work);
    }
}

// The entries of an order whose key is stored bytes, from one scan of the
// file: every row, or for a unique order per key the first live row, else the
// first row. Sorted. Reads the file on its own, so orders can be built at once.
// The keys are laid end to end as the rows come and sorted through a slip per
// row holding the key's first eight bytes as a number: most comparisons end
// there, without a look at the keys, and no key is a string of its own.
PackedEntries scannedEntries(const DbfFile& file, const OrderDef& o) {
    const FieldSlices slices(file, storedParts(o));
    const std::size_t kl = slices.length();
    PackedEntries rows{kl, {}, {}};
    std::vector<bool> live;
    rows.keys.reserve(std::size_t(file.recCount()) * kl);
    rows.recnos.reserve(file.recCount());
    live.reserve(file.recCount());
    scanRows(file, [&](uint32_t recno, const char* rec) {
        const std::size_t at = rows.keys.size();
        rows.keys.resize(at + kl);
        slices.copy(rec, rows.keys.data() + at);
        rows.recnos.push_back(recno);
        live.push_back(!rowDeleted(rec));
    });
    struct Slip {
        uint64_t head;
        uint32_t at;  // the row's place in `rows`, which is in record order
    };
    std::vector<Slip> slips(rows.size());
    const char* keys = rows.keys.data();
    for (std::size_t i = 0; i < slips.size(); ++i)
        slips[i] = {keyHead(keys + i * kl, kl), static_cast<uint32_t>(i)};
    auto sameKey = [&](const Slip& a, const Slip& b) {
        return a.head == b.head &&
               (kl <= 8 || std::memcmp(keys + a.at * kl + 8, keys + b.at * kl + 8, kl - 8) == 0);
    };
    parallelSort(slips.begin(), slips.end(), [&](const Slip& a, const Slip& b) {
        if (a.head != b.head) return a.head < b.head;
        const int c = kl <= 8 ? 0 : std::memcmp(keys + a.at * kl + 8, keys + b.at * kl + 8, kl - 8);
        return c != 0 ? c < 0 : a.at < b.at;
    });
    // Where each entry comes from: the rows taken first, in key order, then
    // those a unique order leaves out, so that it is a permutation of them.
    std::vector<uint32_t> from;
    from.reserve(slips.size());
    std::vector<uint32_t> left;
    for (std::size_t i = 0; i < slips.size();) {
        std::size_t end = i + 1, pick = i;
        if (o.unique) {
            while (end < slips.size() && sameKey(slips[end], slips[i])) ++end;
            for (std::size_t k = i; k < end; ++k)
                if (live[slips[k].at]) {
                    pick = k;
                    break;
                }
            for (std::size_t k = i; k < end; ++k)
                if (k != pick) left.push_back(slips[k].at);
        }
        from.push_back(slips[pick].at);
        i = end;
    }
    const std::size_t taken = from.size();
    from.insert(from.end(), left.begin(), left.end());
    std::vector<Slip>().swap(slips);
    std::vector<uint32_t>().swap(left);
    // The rows put in that order where they lie, a cycle of the permutation
    // at a time, instead of into a second copy of every key.
    std::vector<bool> placed(from.size());
    std::string held(kl, ' ');
    char* k = rows.keys.data();
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (placed[start] || from[start] == start) continue;
        std::memcpy(held.data(), k + start * kl, kl);
        const uint32_t heldRecno = rows.recnos[start];
        std::size_t to = start;
        for (;;) {
            placed[to] = true;
            const std::size_t src = from[to];
            if (src == start) {
                std::memcpy(k + to * kl, held.data(), kl);
                rows.recnos[to] = heldRecno;
                break;
            }
            std::memcpy(k + to * kl, k + src * kl, kl);
            rows.recnos[to] = rows.recnos[src];
            to = src;
        }
    }
    rows.keys.resize(taken * kl);
    rows.recnos.resize(taken);
    return rows;
}

// What the entries of the orders built at once may take: a large table's
// orders are built a few at a time, each sorted on every core, so the
// build's own memory stays near that many orders' keys and record numbers
// (two orders of DETTAGLI at a million rows, some 170 MB).
constexpr std::size_t kBuildMemory = std::size_t(192) << 20;

}  // namespace

void Table::rebuildOrders() {
    if (!store_) return;
    commit();
    dbf_->flush();
    const uint32_t records = dbf_->refresh();
    // The orders are independent: those made of stored bytes are computed on
    // the machine's cores at once, as many as kBuildMemory allows (each sorted
    // on the cores too), and written one after the other; the others one at a
    // time.
    const std::size_t n = def_->orders.size();
    std::size_t perOrder = 1;
    for (const auto& o : def_->orders)
        perOrder = std::max<std::size_t>(
            perOrder, std::size_t(records) * (std::size_t(o.key.length(*dbf_)) + 28));
    const std::size_t wave = std::max<std::size_t>(
        1, std::min<std::size_t>(
               {std::max(1u, std::thread::hardware_concurrency()), n, kBuildMemory / perOrder}));
    for (std::size_t from = 0; from < n; from += wave) {
        const std::size_t to = std::min(n, from + wave);
        std::vector<std::future<PackedEntries>> work;
        for (std::size_t i = from; i < to; ++i) {
            const OrderDef& o = def_->orders[i];
            if (storedParts(o).empty())
                work.push_back({});
            else
                work.push_back(std::async(std::launch::async,
                                          [this, &o] { return scannedEntries(*dbf_, o); }));
        }
        for (std::size_t i = from; i < to; ++i) {
            auto& f = work[i - from];
            const OrderDef& o = def_->orders[i];
            PackedEntries entries =
                f.valid() ? f.get()
                          : packEntries(expectedEntries(i),
                                        static_cast<std::size_t>(o.key.length(*dbf_)), o.tag);
            {
                IndexLock lock(store_.get(), true, def_->name);
                store_->build(o.tag, std::move(entries));
            }
            // An order's keys are freed in small pieces, across the threads'
            // allocation arenas: handed back at once, so the next order does
            // not stand on top of them.
            malloc_trim(0);
        }
    }
    IndexLock lock(store_.get(), true, def_->name);
    TableFileState state = fileState();
    state.records = records;
    store_->markInStep(state);
    changeOpen_ = rowsWritten_ = changeFailed_ = ordersStale_ = false;
}

}  // namespace corvenzia
