#include "platform/data/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>

#include "platform/runtime/codepage.h"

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
            throw DataError(table,
                            "l'indice è occupato da un'altra postazione; riprovare tra poco");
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw DataError(table, std::string("impossibile aprire il file: ") + std::strerror(errno));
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

}  // namespace

void setIndexFiles(IndexFiles files) { installedIndexFiles() = std::move(files); }
const IndexFiles& indexFiles() { return installedIndexFiles(); }

void Table::attachOrders(std::unique_ptr<OrderStore> store) {
    commit();
    store_ = std::move(store);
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
    : def_(&def), dbf_(std::move(dbf)), store_(std::move(store)) {}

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

std::string Table::keyOf(int number) const { return orderDef(number).key.evaluate(*dbf_); }

std::vector<std::string> Table::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(def_->orders.size());
    for (const auto& o : def_->orders) keys.push_back(o.key.evaluate(*dbf_));
    return keys;
}

// --- moving ------------------------------------------------------------------

void Table::load(uint32_t recno) {
    commit();
    if (recno > dbf_->recCount()) dbf_->refresh();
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

bool Table::settleForward(IndexEntry e, bool have) {
    const std::string& tag = orderDef(order_).tag;
    while (have) {
        load(e.recno);
        if (!eof_ && !dbf_->deleted()) return true;
        IndexEntry n;
        have = store_->next(tag, e, n);
        e = n;
    }
    toEnd();
    return false;
}

bool Table::settleBackward(IndexEntry e, bool have) {
    const std::string& tag = orderDef(order_).tag;
    while (have) {
        load(e.recno);
        if (!eof_ && !dbf_->deleted()) return true;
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
    IndexLock lock(store_.get(), false, def_->name);
    IndexEntry e;
    const bool have = store_->lowerBound(o.tag, key, 0, e);
    bof_ = false;
    if (!settleForward(e, have)) return false;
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
        IndexLock lock(store_.get(), false, def_->name);
        IndexEntry e;
        const bool have = store_->first(orderDef(order_).tag, e);
        settleForward(e, have);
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
        IndexLock lock(store_.get(), false, def_->name);
        IndexEntry e;
        const bool have = store_->last(orderDef(order_).tag, e);
        found = settleBackward(e, have);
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
    IndexLock lock(store_.get(), false, def_->name);
    if (eof_) {  // back from the end position
        IndexEntry e;
        const bool have = store_->last(tag, e);
        if (!settleBackward(e, have)) {
            toEnd();
            bof_ = true;
            return;
        }
        eof_ = false;
        ++n;
    }
    for (; n > 0; --n) {
        IndexEntry from{keyOf(order_), recNo()}, e;
        const bool have = store_->next(tag, from, e);
        if (!settleForward(e, have)) return;
    }
    for (; n < 0; ++n) {
        const uint32_t here = recNo();
        IndexEntry from{keyOf(order_), here}, e;
        const bool have = store_->prev(tag, from, e);
        if (!settleBackward(e, have)) {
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
    dbf_->setDeleted(true);
    dbf_->flush();
}

void Table::commit() {
    if (!pending_ || !dbf_) return;
    if (recNo() != pendingRec_ || dbf_->eof()) {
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
        return;
    }
    IndexLock lock(store_.get(), true, def_->name);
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
            // Index the abandoned row where its keys are free, so the orders
            // stay in step with the file.
            for (size_t i = 0; i < def_->orders.size(); ++i) {
                const OrderDef& o = def_->orders[i];
                IndexEntry e;
                if (o.unique && store_->lowerBound(o.tag, keys[i], 0, e) && e.key == keys[i])
                    continue;
                store_->insert(o.tag, keys[i], pendingRec_);
            }
        }
        throw DataError(def_->name, "la chiave \"" + shown(refusedKey) + "\" è già presente");
    }
    // The row is positioned again after the holder checks above moved the file.
    dbf_->flush();
    try {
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
    } catch (const DataError&) {
        // The index could not take the row (a disk that refuses the write):
        // the row goes back to what it held, a new row stays marked deleted,
        // so no walk finds a row whose save was refused. The index may now be
        // out of step with the file; the check at start rebuilds it.
        try {
            for (size_t i = 0; i < oldValues_.size(); ++i) dbf_->put(i, oldValues_[i]);
            if (appended) dbf_->setDeleted(true);
            dbf_->flush();
        } catch (const DataError&) {
        }
        throw;
    }
}

// --- locks ---------------------------------------------------------------------

bool Table::lockRecord() {
    commit();
    if (eof_) return false;
    const bool ok = dbf_->lockRecord();
    eof_ = dbf_->eof();
    return ok;
}

bool Table::appendBlank() {
    commit();
    if (!dbf_->appendBlank()) return false;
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
    if (ok && !eof_) load(recNo());
    return ok;
}

void Table::unlockFile() { commitThenRelease(&DbfFile::unlockFile); }

// --- whole orders ----------------------------------------------------------------

std::vector<IndexEntry> Table::expectedEntries(size_t index) {
    commit();
    const OrderDef& o = def_->orders.at(index);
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

void Table::rebuildOrders() {
    if (!store_) return;
    // One order at a time, so a large table needs the keys of one order only.
    for (size_t i = 0; i < def_->orders.size(); ++i) {
        auto entries = expectedEntries(i);
        IndexLock lock(store_.get(), true, def_->name);
        store_->build(def_->orders[i].tag, std::move(entries));
    }
}

}  // namespace corvenzia
